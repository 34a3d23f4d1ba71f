#include "codecs/png.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "codecs/picture_file.h"
#include "support/picture_files.h"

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
uint64_t top_first_hash(const std::vector<uint8_t>& data, size_t row_bytes, size_t rows) {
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
  for (int k = 1;; ++k) {
    PictureRun f;
    f.rt.buffer_size = 256;
    f.fs.fail_write_at(k);
    File out(f.rt);
    ASSERT_TRUE(out.create("OUT.PNG"));
    const bool ok = save_picture(f.rt, out, pic, PictureKind::png, false);
    if (f.fs.writes() < k) {
      EXPECT_TRUE(ok);
      break;
    }
    EXPECT_FALSE(ok) << k;
    EXPECT_EQ(f.console.text(), "Error: Write fault file: OUT.PNG\n") << k;
    EXPECT_EQ(io_failed(out), 0) << k;
  }
  PictureRun f;
  File out(f.rt);
  ASSERT_TRUE(out.create("OUT.PNG"));
  EXPECT_FALSE(write_png(f.rt, out, Picture{}));
  EXPECT_EQ(f.console.text(), "Error: Empty picture file: OUT.PNG\n");
}

}  // namespace
}  // namespace kit
