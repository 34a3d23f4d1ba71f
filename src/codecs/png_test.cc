#include "codecs/png.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "codecs/picture_file.h"
#include "support/picture_files.h"
#include "support/write_faults.h"

namespace kit {
namespace {

using testing::Bytes;
using testing::fnv1a;
using testing::make_png;
using testing::PictureRun;
using testing::sample_picture;

constexpr const char* kNoPalette = "Picture has no palette; give a palette file to convert it to";

// The picture written as PNG.
Bytes png_of(const Picture& picture) {
  PictureRun run;
  Bytes out;
  EXPECT_TRUE(run.save(picture, PictureKind::png, out)) << run.console.text();
  return out;
}

// The indexes, top line first, as Pillow lists them.
uint64_t top_first_hash(const PixelStore& data, size_t row_bytes, size_t rows) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t y = rows; y-- > 0;) h = fnv1a(data.data() + y * row_bytes, row_bytes, h);
  return h;
}

uint64_t palette_hash(const Palette& p) {
  uint8_t bytes[768];
  for (size_t i = 0; i < 256; ++i) bytes[3 * i] = p[i].red, bytes[3 * i + 1] = p[i].green, bytes[3 * i + 2] = p[i].blue;
  return fnv1a(bytes, sizeof bytes);
}

// A PNG whose header claims another size, its checksum made right again.
Bytes with_size(Bytes png, uint32_t width, uint32_t height) {
  if (png.size() < 33) return png;
  auto put_be = [&png](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) png[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
  };
  put_be(16, width);
  put_be(20, height);
  put_be(29, uint32_t(crc32(0, png.data() + 12, 17)));
  return png;
}

// Every palette and greyscale picture of PngSuite gives Pillow's palette and
// indexes; the true-colour ones Pillow's colours, kept only for the palette
// step; every corrupted one is refused with one line.
TEST(PngCorpus, PngSuiteAsPillowReadsIt) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(KIT_CORPUS_DIR);
  std::ifstream expected(root / "pngsuite_expected.txt");
  ASSERT_TRUE(expected) << root;
  std::string line;
  int files = 0;
  while (std::getline(expected, line)) {
    std::istringstream in(line);
    std::string name, kind, palette_hex, data_hex;
    uint32_t width = 0, height = 0;
    in >> name >> kind >> width >> height >> palette_hex >> data_hex;
    const Bytes file = testing::read_file((root / "pngsuite" / name).string());
    ASSERT_FALSE(file.empty()) << name;
    ++files;
    PictureRun f;
    Picture p;
    const bool ok = f.load("PIC.PNG", file, p, false, TrueColour::keep);
    if (kind == "refused") {
      EXPECT_FALSE(ok) << name;
      const std::string text = f.console.text();
      EXPECT_EQ(text.rfind("Error: ", 0), 0u) << name << ": " << text;
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << name << ": " << text;
      EXPECT_FALSE(f.fault_left) << name;
      continue;
    }
    ASSERT_TRUE(ok) << name << ": " << f.console.text();
    EXPECT_EQ(p.width, width) << name;
    EXPECT_EQ(p.height, height) << name;
    if (kind == "palette") {
      EXPECT_FALSE(p.true_colour) << name;
      EXPECT_EQ(palette_hash(p.palette), std::stoull(palette_hex, nullptr, 16)) << name;
      EXPECT_EQ(top_first_hash(p.pixels, width, height), std::stoull(data_hex, nullptr, 16)) << name;
      continue;
    }
    EXPECT_TRUE(p.true_colour) << name;
    if (palette_hex != "-") {
      EXPECT_EQ(top_first_hash(p.rgba, size_t(width) * 4, height), std::stoull(palette_hex, nullptr, 16)) << name;
    }
    // Without a target palette the same picture is refused.
    PictureRun g;
    Picture q;
    EXPECT_FALSE(g.load("PIC.PNG", file, q)) << name;
    EXPECT_EQ(g.console.text(), std::string("Error: ") + kNoPalette + " file: PIC.PNG\n") << name;
  }
  EXPECT_GT(files, 150);
}

TEST(ReadPng, RefusesWithAMessageBeforeMakingRoom) {
  const Bytes small = make_png(1, 1, SPNG_COLOR_TYPE_INDEXED, 8, Bytes{0}, {Rgb{1, 2, 3}});
  const Bytes grey = make_png(4, 2, SPNG_COLOR_TYPE_GRAYSCALE, 8, Bytes(8, 9));
  ASSERT_GT(small.size(), 33u);
  ASSERT_GT(grey.size(), 33u);
  Bytes cut = grey;
  cut.resize(cut.size() - 20);
  struct Case {
    const char* what;
    Bytes file;
    uint64_t budget;
    const char* message;
  } cases[] = {
      {"200 bytes claiming 65535 x 65535", with_size(small, 65535, 65535), uint64_t(1) << 40,
       "Error: Read fault file: P.PNG\n"},
      {"200 bytes claiming 30000 x 30000", with_size(small, 30000, 30000), uint64_t(1) << 30,
       "Error: Read fault file: P.PNG\n"},
      {"wider than 16 bits", with_size(small, 70000, 1), uint64_t(1) << 40,
       "Error: Picture size not supported: 70000 x 1 file: P.PNG\n"},
      {"over the picture memory", grey, 4, "Error: Low memory: 0 Kb needed file: P.PNG\n"},
      {"a side over the picture memory", with_size(small, 5000, 1), 4096,
       "Error: Picture size not supported file: P.PNG\n"},
      {"cut in the data", cut, uint64_t(1) << 30, "Error: Read fault file: P.PNG\n"},
      {"cut in the header", Bytes(small.begin(), small.begin() + 20), uint64_t(1) << 30,
       "Error: Read fault file: P.PNG\n"},
  };
  for (const Case& c : cases) {
    PictureRun f;
    f.rt.picture_memory = c.budget;
    Picture p;
    EXPECT_FALSE(f.load("P.PNG", c.file, p, false, TrueColour::keep)) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    EXPECT_LT(p.pixels.capacity() + p.rgba.capacity(), size_t(1) << 20) << c.what;
    EXPECT_FALSE(f.fault_left) << c.what;
  }
}

TEST(ReadPng, ShortReadsAreReadFaults) {
  const Bytes file = png_of(sample_picture(40, 30));
  for (uint64_t limit : {uint64_t(30), uint64_t(900), uint64_t(file.size() - 5)}) {
    PictureRun f;
    f.fs.cut_reads("P.PNG", limit);
    Picture p;
    EXPECT_FALSE(f.load("P.PNG", file, p)) << limit;
    EXPECT_EQ(f.console.text(), "Error: Read fault file: P.PNG\n") << limit;
    EXPECT_FALSE(f.fault_left) << limit;
  }
}

// A PNG cut short anywhere, in the checksum of IEND too, is refused.
TEST(ReadPng, CutShortAnywhereIsRefused) {
  const Bytes file = png_of(sample_picture(7, 5));
  for (size_t n = 8; n < file.size(); ++n) {
    PictureRun f;
    Picture p;
    EXPECT_FALSE(f.load("P.PNG", Bytes(file.begin(), file.begin() + std::ptrdiff_t(n)), p)) << n;
    EXPECT_EQ(f.console.text(), "Error: Read fault file: P.PNG\n") << n;
    EXPECT_FALSE(f.fault_left) << n;
  }
}

// An 8-bit palette PNG of the rows (top line first) whose tRNS chunk gives
// the alpha of the first entries.
Bytes png_with_trns(uint32_t width, uint32_t height, const Bytes& rows, const std::vector<Rgb>& palette,
                    const Bytes& alpha) {
  Bytes out = make_png(width, height, SPNG_COLOR_TYPE_INDEXED, 8, rows, palette, alpha);
  EXPECT_FALSE(out.empty());
  return out;
}

// A chunk as it is stored: length, type, data and checksum.
Bytes png_chunk(const char* type, const Bytes& data) {
  Bytes out(8 + data.size() + 4);
  for (int k = 0; k < 4; ++k) out[size_t(k)] = uint8_t(data.size() >> (24 - 8 * k));
  std::memcpy(out.data() + 4, type, 4);
  std::copy(data.begin(), data.end(), out.begin() + 8);
  const uint32_t sum = uint32_t(crc32(0, out.data() + 4, uInt(4 + data.size())));
  for (int k = 0; k < 4; ++k) out[8 + data.size() + size_t(k)] = uint8_t(sum >> (24 - 8 * k));
  return out;
}

// The position of a chunk's type in the file.
size_t chunk_at(const Bytes& png, const char* type) {
  const auto at = std::search(png.begin(), png.end(), type, type + 4);
  EXPECT_NE(at, png.end()) << type;
  return size_t(at - png.begin());
}

// A palette PNG's tRNS chunk: with a target palette the picture keeps its
// indexes and learns each entry's alpha for the palette step; without one,
// the pixels of entries below half alpha become colour 0 at once. Partly
// transparent pixels are counted in one warning line.
TEST(ReadPng, TransparentPaletteEntries) {
  const std::vector<Rgb> palette = {{9, 9, 9}, {252, 0, 252}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  // Entry 1 clear, 2 below half, 3 at half, 4 (past the tRNS entries) solid.
  const Bytes alpha = {255, 0, 127, 128};
  const Bytes rows = {0, 1, 2, 3, 4, 1, 3, 2};  // 4 x 2, top line first
  const Bytes file = png_with_trns(4, 2, rows, palette, alpha);
  {
    PictureRun f;
    Picture p;
    ASSERT_TRUE(f.load("P.PNG", file, p, false, TrueColour::keep)) << f.console.text();
    EXPECT_EQ(f.console.text(),
              "Warning: 4 partly transparent pixels in P.PNG: below half alpha taken as see-through, the rest as "
              "solid\n");
    EXPECT_EQ(p.pixels, (Bytes{4, 1, 3, 2, 0, 1, 2, 3}));
    EXPECT_EQ(p.entry_alpha[0], 255);
    EXPECT_EQ(p.entry_alpha[1], 0);
    EXPECT_EQ(p.entry_alpha[2], 127);
    EXPECT_EQ(p.entry_alpha[3], 128);
    EXPECT_EQ(p.entry_alpha[4], 255);
  }
  {
    PictureRun f;
    Picture p;
    ASSERT_TRUE(f.load("P.PNG", file, p)) << f.console.text();
    EXPECT_EQ(p.pixels, (Bytes{4, 0, 3, 0, 0, 0, 0, 3}));
    EXPECT_EQ(p.entry_alpha, Picture::all_solid());
  }
  // A grey level named by tRNS is see-through.
  Bytes grey = make_png(3, 1, SPNG_COLOR_TYPE_GRAYSCALE, 8, Bytes{7, 50, 7});
  const Bytes trns = png_chunk("tRNS", Bytes{0, 7});
  grey.insert(grey.begin() + 33, trns.begin(), trns.end());
  PictureRun f;
  Picture p;
  ASSERT_TRUE(f.load("G.PNG", grey, p)) << f.console.text();
  EXPECT_EQ(p.pixels, (Bytes{0, 50, 0}));
}

// A damaged chunk that changes the picture refuses it; a damaged one that
// changes nothing is passed over.
TEST(ReadPng, DamagedChunks) {
  const Bytes rows = {0, 1, 1, 0};
  const Bytes file = png_with_trns(2, 2, rows, {{0, 0, 0}, {252, 0, 252}}, {255, 0});
  Bytes bad_trns = file;
  bad_trns[chunk_at(file, "tRNS") + 5] ^= 1;
  Bytes bad_plte = file;
  bad_plte[chunk_at(file, "PLTE") + 4] ^= 1;
  Bytes text = png_chunk("tEXt", Bytes{'a', 0, 'b'});
  text.back() ^= 1;
  Bytes bad_text = file;
  bad_text.insert(bad_text.begin() + 33, text.begin(), text.end());
  struct Case {
    const char* what;
    const Bytes& data;
    const char* message;
  } cases[] = {
      {"tRNS", bad_trns, "Error: Bad PNG: damaged tRNS chunk file: P.PNG\n"},
      {"PLTE", bad_plte, "Error: Bad PNG: invalid chunk checksum file: P.PNG\n"},
      {"tEXt", bad_text, ""},
  };
  for (const Case& c : cases) {
    PictureRun f;
    Picture p;
    EXPECT_EQ(f.load("P.PNG", c.data, p, false, TrueColour::keep), *c.message == 0) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    EXPECT_FALSE(f.fault_left) << c.what;
  }
}

// What texdump and sprdump write: an 8-bit palette PNG with all 256 entries,
// which reads back as the same picture.
TEST(WritePng, ReadsBackTheSamePicture) {
  const std::pair<uint16_t, uint16_t> sizes[] = {{1, 1}, {3, 2}, {64, 64}, {1000, 3}, {2, 700}};
  for (auto [w, h] : sizes) {
    const Picture pic = sample_picture(w, h, w * 7u + h);
    PictureRun f;
    const Bytes png = png_of(pic);
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    spng_ihdr ihdr{};
    spng_plte plte{};
    ASSERT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
    ASSERT_EQ(spng_get_plte(ctx, &plte), 0);
    spng_ctx_free(ctx);
    EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_INDEXED);
    EXPECT_EQ(ihdr.bit_depth, 8);
    EXPECT_EQ(plte.n_entries, 256u);

    Picture back;
    ASSERT_TRUE(f.load("OUT.PNG", png, back)) << f.console.text();
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    EXPECT_EQ(back.pixels, pic.pixels) << w << "x" << h;
    EXPECT_EQ(back.palette, pic.palette) << w << "x" << h;
  }
}

TEST(WritePng, FailuresAreReported) {
  const Picture pic = sample_picture(300, 200);
  // Every write in turn is refused.
  testing::every_write_fails([&](int k) {
    PictureRun f;
    f.rt.buffer_size = 256;
    f.fs.fail_write_at(k);
    File out(f.rt);
    EXPECT_TRUE(out.create("OUT.PNG")) << k;
    const bool ok = save_picture(f.rt, out, pic, PictureKind::png, false);
    if (f.fs.writes() < k) {
      EXPECT_TRUE(ok);
      return false;
    }
    EXPECT_FALSE(ok) << k;
    EXPECT_EQ(f.console.text(), "Error: Write fault file: OUT.PNG\n") << k;
    EXPECT_EQ(io_failed(out), 0) << k;
    return true;
  });
  PictureRun f;
  File out(f.rt);
  ASSERT_TRUE(out.create("OUT.PNG"));
  EXPECT_FALSE(write_png(f.rt, out, Picture{}));
  EXPECT_EQ(f.console.text(), "Error: Empty picture file: OUT.PNG\n");
}

}  // namespace
}  // namespace kit
