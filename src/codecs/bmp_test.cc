#include "codecs/bmp.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "support/memory_file_system.h"
#include "support/picture_files.h"

namespace kit {
namespace {

using testing::BmpOptions;
using testing::Bytes;
using testing::make_bmp;
using testing::make_pcx;
using testing::PcxOptions;
using testing::sample_picture;

struct Fixture {
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt{console, fs};

  bool load(const std::string& name, const Bytes& data, Picture& picture, bool force_pcx = false,
            TrueColour true_colour = TrueColour::refuse) {
    fs.put(name, data);
    File f(rt);
    EXPECT_TRUE(f.open_read(name));
    return load_picture(rt, f, picture, force_pcx, true_colour);
  }
};

// The first `entries` colours of `p`, the rest black.
Palette first_colours(const Palette& p, uint32_t entries) {
  Palette out{};
  std::copy_n(p.begin(), std::min<uint32_t>(entries, 256), out.begin());
  return out;
}

void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, uint16_t(v));
  put16(b, at + 2, uint16_t(v >> 16));
}

// ---------------------------------------------------------------- BMP

TEST(ReadBmp, ClassicLayoutByteByByte) {
  // 40-byte header, 1024-byte table, rows from byte 1078, each padded to 4.
  Bytes file(1078 + 2 * 4, 0);
  file[0] = 'B';
  file[1] = 'M';
  put32(file, 10, 1078);
  put32(file, 14, 40);
  put32(file, 18, 3);
  put32(file, 22, 2);
  put16(file, 26, 1);
  put16(file, 28, 8);
  file[54 + 4 * 7 + 0] = 1;  // blue
  file[54 + 4 * 7 + 1] = 2;  // green
  file[54 + 4 * 7 + 2] = 3;  // red
  file[54 + 4 * 7 + 3] = 99;
  const uint8_t rows[] = {7, 8, 9, 0xEE, 4, 5, 6, 0xEE};
  std::copy(std::begin(rows), std::end(rows), file.begin() + 1078);

  Fixture f;
  Picture p;
  ASSERT_TRUE(f.load("P.BMP", file, p)) << f.console.text();
  EXPECT_EQ(f.console.text(), "");
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  EXPECT_EQ(p.pixels, (Bytes{7, 8, 9, 4, 5, 6}));  // first stored row is row 0, the bottom
  EXPECT_EQ(p.palette[7], (Rgb{3, 2, 1}));
  EXPECT_EQ(p.palette[8], (Rgb{0, 0, 0}));
}

TEST(ReadBmp, HeadersAreTakenWhereTheFileSays) {
  struct Case {
    const char* what;
    uint16_t width, height;
    BmpOptions options;
    uint32_t colours_read;
  } cases[] = {
      {"classic", 8, 3, {}, 256},
      {"width 1, rows padded", 1, 4, {}, 256},
      {"width 5, rows padded", 5, 3, {}, 256},
      {"width 127", 127, 2, {}, 256},
      {"OS/2 1.x header, 3-byte entries", 6, 3, {.info_size = 12}, 256},
      {"OS/2 1.x header, 252 entries", 6, 3, {.info_size = 12, .table_entries = 252}, 252},
      {"52-byte header", 5, 2, {.info_size = 52}, 256},
      {"56-byte header", 5, 2, {.info_size = 56}, 256},
      {"OS/2 2.x header", 5, 2, {.info_size = 64}, 256},
      {"OS/2 2.x header cut to 16", 5, 2, {.info_size = 16}, 256},
      {"108-byte header", 5, 2, {.info_size = 108}, 256},
      {"124-byte header", 5, 2, {.info_size = 124, .colours = 252}, 252},
      {"16 colours listed", 5, 2, {.colours = 16}, 16},
      {"256 colours listed", 5, 2, {.colours = 256}, 256},
      {"300 colours listed", 5, 2, {.colours = 300}, 256},
      {"table cut by the pixel offset", 5, 2, {.table_entries = 200}, 200},
      {"top-down", 7, 5, {.top_down = true}, 256},
      {"top-down, 124-byte header", 4, 3, {.info_size = 124, .top_down = true}, 256},
      {"gap before the rows", 5, 3, {.gap = 100}, 256},
      {"pixel offset inside the headers", 5, 3, {.pixel_offset_field = 0}, 256},
      {"no rows", 5, 0, {}, 256},
      {"no columns", 0, 5, {}, 256},
  };
  for (const Case& c : cases) {
    Picture want = sample_picture(c.width, c.height, c.width * 31 + c.height);
    Fixture f;
    Picture got = sample_picture(3, 3, 99);  // a previous load is replaced
    EXPECT_TRUE(f.load("P.BMP", make_bmp(want, c.options), got)) << c.what << ": " << f.console.text();
    EXPECT_EQ(f.console.text(), "") << c.what;
    EXPECT_EQ(got.width, want.width) << c.what;
    EXPECT_EQ(got.height, want.height) << c.what;
    EXPECT_TRUE(got.pixels == want.pixels) << c.what;
    EXPECT_TRUE(got.palette == first_colours(want.palette, c.colours_read)) << c.what;
  }
}

TEST(ReadBmp, RefusesWithAMessage) {
  const Picture pic = sample_picture(5, 4);
  auto bmp = [&pic](BmpOptions o) { return make_bmp(pic, o); };
  auto cut = [&pic](size_t n) {
    Bytes b = make_bmp(pic);
    b.resize(n);
    return b;
  };
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"not BM", Bytes{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Error: Not a BMP file: P.BMP\n"},
      {"empty file", Bytes{}, "Error: Not a BMP file: P.BMP\n"},
      {"header size no writer uses", bmp({.info_size = 66}), "Error: Not a BMP file: P.BMP\n"},
      {"24 bits, no palette to convert to", bmp({.bit_count = 24}),
       "Error: Picture has no palette; give a palette file to convert it to file: P.BMP\n"},
      {"3 bits", bmp({.bit_count = 3}), "Error: Not a 256 color BMP file: P.BMP\n"},
      {"2 planes", bmp({.planes = 2}), "Error: Not a 256 color BMP file: P.BMP\n"},
      {"JPEG inside", bmp({.compression = 4}), "Compressed BMP not supported"},
      {"width past 16 bits", bmp({.width_field = 70000}), "Error: Picture size not supported: 70000 x 4 file: P.BMP\n"},
      {"negative width", bmp({.width_field = -5}), "Error: Picture size not supported: -5 x 4 file: P.BMP\n"},
      {"height past 16 bits", bmp({.height_field = 65536}),
       "Error: Picture size not supported: 5 x 65536 file: P.BMP\n"},
      {"top-down height past 16 bits", bmp({.height_field = -70000}),
       "Error: Picture size not supported: 5 x -70000 file: P.BMP\n"},
      {"cut in the file header", cut(10), "Error: Read fault file: P.BMP\n"},
      {"cut in the info header", cut(30), "Error: Read fault file: P.BMP\n"},
      {"cut in the colour table", cut(600), "Error: Read fault file: P.BMP\n"},
      {"cut in the rows", cut(1078 + 8 * 3), "Error: Read fault file: P.BMP\n"},
      {"last row cut short", cut(1078 + 8 * 3 + 4), "Error: Read fault file: P.BMP\n"},
      {"1 KB claiming 65535 x 65535", bmp({.width_field = 65535, .height_field = 65535}),
       "Error: Read fault file: P.BMP\n"},
      {"1 KB claiming 65535 x 65535 top-down", bmp({.width_field = 65535, .height_field = -65535}),
       "Error: Read fault file: P.BMP\n"},
      {"pixel offset past the end", bmp({.pixel_offset_field = 0xFFFFFFF0}), "Error: Read fault file: P.BMP\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.rt.picture_memory = uint64_t(1) << 40;
    Picture p;
    EXPECT_FALSE(f.load("P.BMP", c.file, p)) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    EXPECT_LT(p.pixels.capacity(), size_t(1) << 20) << c.what;
    EXPECT_EQ(io_failed(f.rt), 0) << c.what << ": a fault was left for the next operation";
  }
}

// 16 and 32-bit BMPs, with and without masks: each pixel's colour scaled to
// 8 bits, alpha only where a mask gives it; unusual masks are refused.
TEST(ReadBmp, TrueColourPixelsThroughTheirMasks) {
  struct Case {
    const char* what;
    uint32_t info_size;
    uint16_t bits;
    uint32_t compression;
    std::vector<uint32_t> masks;   // red, green, blue[, alpha]
    std::vector<uint32_t> pixels;  // two, left to right
    std::vector<uint8_t> rgba;     // of both
    const char* message = "";
  } cases[] = {
      {"16 bits, 5-5-5", 40, 16, 0, {}, {0x7C00, 0x0200}, {255, 0, 0, 255, 0, 132, 0, 255}},
      {"16 bits, 5-6-5 after the header",
       40,
       16,
       3,
       {0xF800, 0x07E0, 0x001F},
       {0x0400, 0x001F},
       {0, 130, 0, 255, 0, 0, 255, 255}},
      {"32 bits, the fourth byte unused",
       40,
       32,
       0,
       {},
       {0x00112233, 0x80445566},
       {0x11, 0x22, 0x33, 255, 0x44, 0x55, 0x66, 255}},
      {"32 bits with alpha, 124-byte header",
       124,
       32,
       3,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       {0x00112233, 0x80445566},
       {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0x80}},
      {"32 bits, masks in another order",
       108,
       32,
       3,
       {0xFF, 0xFF00, 0xFF0000, 0},
       {0x00112233, 0},
       {0x33, 0x22, 0x11, 255, 0, 0, 0, 255}},
      {"10-bit masks", 40, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF}, {0, 0}, {}, "Compressed BMP not supported"},
      {"overlapping masks", 40, 16, 3, {0xFF00, 0x0FF0, 0x000F}, {0, 0}, {}, "Compressed BMP not supported"},
  };
  for (const Case& c : cases) {
    const bool masks_after = c.info_size == 40 && c.compression == 3;
    const uint32_t start = 14 + c.info_size + (masks_after ? 12 : 0);
    Bytes b(start, 0);
    b[0] = 'B', b[1] = 'M';
    put32(b, 10, start);
    put32(b, 14, c.info_size);
    put32(b, 18, 2);
    put32(b, 22, 1);
    put16(b, 26, 1);
    put16(b, 28, c.bits);
    put32(b, 30, c.compression);
    for (size_t i = 0; i < c.masks.size(); ++i) put32(b, 54 + 4 * i, c.masks[i]);
    for (uint32_t v : c.pixels) {
      for (int k = 0; k < c.bits / 8; ++k) b.push_back(uint8_t(v >> (8 * k)));
    }
    b.resize((b.size() + 3) / 4 * 4, 0);
    put32(b, 2, uint32_t(b.size()));
    Fixture f;
    Picture p;
    const bool ok = f.load("P.BMP", b, p, false, TrueColour::keep);
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    if (*c.message) continue;
    ASSERT_TRUE(ok) << c.what;
    EXPECT_TRUE(p.true_colour) << c.what;
    EXPECT_EQ(p.rgba, c.rgba) << c.what;
  }
}

TEST(ReadBmp, LowMemoryIsReportedBeforeReading) {
  Fixture f;
  f.rt.picture_memory = 4096;
  Picture p;
  EXPECT_FALSE(f.load("P.BMP", make_bmp(sample_picture(100, 50)), p));
  EXPECT_EQ(f.console.text(), "Error: Low memory: 4 Kb needed file: P.BMP\n");
}

TEST(ReadBmp, ShortReadsAreReadFaults) {
  // The host cuts the reads short; the file's size still says it is whole.
  const Bytes file = make_bmp(sample_picture(6, 5));  // rows of 8: padding on the last row too
  for (uint64_t limit :
       {uint64_t(12), uint64_t(40), uint64_t(500), uint64_t(1078), uint64_t(1100), uint64_t(file.size() - 3)}) {
    Fixture f;
    f.fs.cut_reads("P.BMP", limit);
    Picture p;
    EXPECT_FALSE(f.load("P.BMP", file, p)) << limit;
    EXPECT_EQ(f.console.text(), "Error: Read fault file: P.BMP\n") << limit;
    EXPECT_EQ(io_failed(f.rt), 0) << limit;
  }
}

TEST(ReadBmp, HeaderForThePaletteExtractor) {
  // A compressed picture still has its table where the header says.
  Picture pic = sample_picture(4, 4);
  Fixture f;
  f.fs.put("P.BMP", make_bmp(pic, {.colours = 16, .gap = 7, .compression = 1}));
  File in(f.rt);
  ASSERT_TRUE(in.open_read("P.BMP"));
  BmpHeader h;
  ASSERT_EQ(read_bmp_header(in, h), BmpHeaderResult::ok);
  EXPECT_EQ(h.compression, 1u);
  EXPECT_EQ(h.table_start, 54u);
  EXPECT_EQ(h.entry_size, 4u);
  EXPECT_EQ(h.table_entries, 16u);
  EXPECT_EQ(h.pixel_start, 54u + 64 + 7);
  Palette pal;
  ASSERT_TRUE(read_bmp_colour_table(in, h, pal));
  EXPECT_TRUE(pal == first_colours(pic.palette, 16));
}

// ---------------------------------------------------------------- PCX

// Each pixel as a run of one, as some writers do.
Bytes single_runs(const Picture& p, uint16_t bpl) {
  Bytes data;
  for (uint32_t y = p.height; y-- > 0;) {
    for (uint32_t x = 0; x < bpl; ++x) {
      data.push_back(0xC1);
      data.push_back(x < p.width ? p.at(x, y) : 0);
    }
  }
  return data;
}

TEST(ReadPcx, DecodesLinesAndPalette) {
  struct Case {
    const char* what;
    uint16_t width, height;
    PcxOptions options;
  } cases[] = {
      {"320 x 200, 321 bytes per line", 320, 200, {.bytes_per_line = 321}},
      {"odd width, even line", 7, 3, {}},
      {"odd width, odd line", 7, 3, {.bytes_per_line = 7}},
      {"lines longer than 6000 bytes", 7000, 2, {}},
      {"window not at 0,0", 9, 4, {.xmin = 10, .ymin = 20}},
      {"6-bit palette", 5, 2, {.palette_marker = 10}},
      {"one row", 5, 1, {}},
      {"no rows", 5, 0, {.ymin = 1}},
  };
  for (const Case& c : cases) {
    Picture want = sample_picture(c.width, c.height, c.width + c.height);
    Fixture f;
    Picture got;
    EXPECT_TRUE(f.load("P.PCX", make_pcx(want, c.options), got)) << c.what << ": " << f.console.text();
    EXPECT_EQ(f.console.text(), "") << c.what;
    EXPECT_EQ(got.width, want.width) << c.what;
    EXPECT_EQ(got.height, want.height) << c.what;
    EXPECT_TRUE(got.pixels == want.pixels) << c.what;
    Palette pal = want.palette;
    if (c.options.palette_marker == 10) {
      for (Rgb& e : pal) e = Rgb{uint8_t(e.red & ~3), uint8_t(e.green & ~3), uint8_t(e.blue & ~3)};
    }
    EXPECT_TRUE(got.palette == pal) << c.what;
  }

  // Single-byte runs, and the 6-bit value 63 becoming 252.
  Picture want = sample_picture(6, 3, 5);
  want.palette[9] = Rgb{252, 0, 4};
  Fixture f;
  Picture got;
  ASSERT_TRUE(f.load("P.PCX", make_pcx(want, {.palette_marker = 10, .data = single_runs(want, 6)}), got));
  EXPECT_TRUE(got.pixels == want.pixels);
  EXPECT_EQ(got.palette[9], (Rgb{252, 0, 4}));
}

TEST(ReadPcx, LinesWhoseRunsMissTheEnd) {
  struct Case {
    const char* what;
    uint16_t bpl;
    Bytes data;  // for a picture of width 4 (bytes per line `bpl`), one row
    Bytes pixels;
    bool warned;
  } cases[] = {
      {"exact", 4, {0xC3, 7, 9}, {7, 7, 7, 9}, false},
      {"last run one over", 4, {0xC3, 7, 0xC2, 9}, {7, 7, 7, 9}, true},
      {"one run far past the end", 4, {0xFF, 5}, {5, 5, 5, 5}, true},
      {"empty runs", 4, {0xC0, 1, 1, 0xC0, 2, 2, 0xC2, 3}, {1, 2, 3, 3}, false},
      {"padding past the width, overshooting", 6, {0xC4, 1, 0xC3, 2}, {1, 1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    Picture pic = sample_picture(4, 1);
    Fixture f;
    Picture got;
    EXPECT_TRUE(f.load("P.PCX", make_pcx(pic, {.bytes_per_line = c.bpl, .data = c.data}), got)) << c.what;
    EXPECT_EQ(f.console.text(), c.warned ? "Warning, bad data in file P.PCX\n" : "") << c.what;
    EXPECT_EQ(got.pixels, c.pixels) << c.what;
  }

  // A run past the end of a line does not spill into the next line.
  Picture pic = sample_picture(2, 2);
  Fixture f;
  Picture got;
  ASSERT_TRUE(f.load("P.PCX", make_pcx(pic, {.data = Bytes{0xFF, 5, 6, 0xC1, 7}}), got));
  EXPECT_EQ(got.pixels, (Bytes{6, 7, 5, 5}));  // the top line, 5 5, is the last row
  EXPECT_EQ(f.console.text(), "Warning, bad data in file P.PCX\n");
}

TEST(ReadPcx, RefusesWithAMessage) {
  const Picture pic = sample_picture(4, 4);
  auto pcx = [&pic](PcxOptions o) { return make_pcx(pic, o); };
  Bytes header_only = pcx({});
  header_only.resize(128);
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  } cases[] = {
      {"version 3", pcx({.version = 3}), "Error: Only PCX version 5 is supported file: P.PCX\n"},
      {"not a PCX", pcx({.signature = 'B'}), "Error: Only PCX version 5 is supported file: P.PCX\n"},
      {"empty file", Bytes{}, "Error: Only PCX version 5 is supported file: P.PCX\n"},
      {"4 bits", pcx({.bits_per_pixel = 4}), "Error: Not a 256 color PCX file: P.PCX\n"},
      {"3 planes", pcx({.planes = 3}), "Error: Not a 256 color PCX file: P.PCX\n"},
      {"header cut short", Bytes{10, 5, 1, 8}, "Error: Read fault file: P.PCX\n"},
      {"no palette marker", pcx({.palette_marker = 0}), "Error: Cannot locate palette file: P.PCX\n"},
      {"too short for a palette", header_only, "Error: Cannot locate palette file: P.PCX\n"},
      // In 16-bit arithmetic the window is 65532 wide, wider than its lines.
      {"window upside down", pcx({.xmin = 10, .xmax = 5}), "Error: Bad PCX bytes per line file: P.PCX\n"},
      {"lines shorter than the width", pcx({.bytes_per_line = 3}), "Error: Bad PCX bytes per line file: P.PCX\n"},
      {"data runs out", pcx({.data = Bytes{1, 2, 3, 4, 5, 6, 7, 8}}), "Error: Read fault file: P.PCX\n"},
      {"data runs out inside a run", pcx({.data = Bytes{0xC4, 1, 0xC4, 1, 0xC4, 1, 0xC4}}),
       "Error: Read fault file: P.PCX\n"},
      {"1 KB claiming 65535 x 65535", pcx({.xmax = 65534, .ymax = 65534, .bytes_per_line = 65535}),
       "Error: Read fault file: P.PCX\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.rt.picture_memory = uint64_t(1) << 40;
    Picture p;
    EXPECT_FALSE(f.load("P.PCX", c.file, p)) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    EXPECT_LT(p.pixels.capacity(), size_t(1) << 20) << c.what;
    EXPECT_EQ(io_failed(f.rt), 0) << c.what;
  }
}

TEST(ReadPcx, LowMemoryAndShortReads) {
  const Bytes file = make_pcx(sample_picture(64, 64));
  {
    Fixture f;
    f.rt.picture_memory = 1024;
    Picture p;
    EXPECT_FALSE(f.load("P.PCX", file, p));
    EXPECT_EQ(f.console.text(), "Error: Low memory: 4 Kb needed file: P.PCX\n");
  }
  for (uint64_t limit : {uint64_t(100), uint64_t(1000), uint64_t(file.size() - 769), uint64_t(file.size() - 1)}) {
    Fixture f;
    f.fs.cut_reads("P.PCX", limit);
    Picture p;
    EXPECT_FALSE(f.load("P.PCX", file, p)) << limit;
    EXPECT_EQ(f.console.text(), "Error: Read fault file: P.PCX\n") << limit;
    EXPECT_EQ(io_failed(f.rt), 0) << limit;
  }
}

// ---------------------------------------------------------------- choice of reader

TEST(LoadPicture, ExtensionOrSwitchChoosesTheReader) {
  struct Case {
    const char* name;
    bool force_pcx;
    bool pcx;
  } cases[] = {
      {"P.PCX", false, true},     {"p.pcx", false, true}, {"ART\\P.Pcx", false, true},
      {"P.BMP", false, false},    {"P", false, false},    {"P.PCXX", false, false},
      {"P.PCX\\Q", false, false}, {"P.BMP", true, true},  {"P", true, true},
  };
  const Picture pic = sample_picture(4, 3);
  for (const Case& c : cases) {
    Fixture f;
    Picture got;
    EXPECT_TRUE(f.load(c.name, c.pcx ? make_pcx(pic) : make_bmp(pic), got, c.force_pcx))
        << c.name << ": " << f.console.text();
    EXPECT_TRUE(got.pixels == pic.pixels) << c.name;
  }
}

// ---------------------------------------------------------------- corpus

#ifdef KIT_CORPUS_DIR
TEST(ReadBmpCorpus, BmpSuite) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(KIT_CORPUS_DIR) / "bmpsuite";
  if (!fs::is_directory(root)) GTEST_SKIP() << root << " is absent";

  struct Result {
    bool ok = false;
    std::string console;
    Picture picture;
  };
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Fixture f;
    Result r;
    r.ok = f.load("PIC.BMP", data, r.picture);
    r.console = f.console.text();
    return r;
  };

  std::map<std::string, Result> good;
  for (const auto& entry : fs::directory_iterator(root / "good")) {
    std::string name = entry.path().filename().string();
    if (name.rfind("pal8", 0) == 0) good[name] = read(entry.path());
  }
  ASSERT_GE(good.size(), 10u);
  for (const auto& [name, r] : good) {
    EXPECT_TRUE(r.ok) << name << ": " << r.console;
    EXPECT_EQ(r.console, "") << name;
  }
  const Picture& ref = good["pal8.bmp"].picture;
  EXPECT_EQ(ref.width, 127);
  EXPECT_EQ(ref.height, 64);
  for (const char* same : {"pal8-0.bmp", "pal8os2.bmp", "pal8topdown.bmp", "pal8v4.bmp", "pal8v5.bmp", "pal8rle.bmp"}) {
    const Picture& p = good[same].picture;
    EXPECT_TRUE(p.width == ref.width && p.height == ref.height && p.pixels == ref.pixels) << same;
    EXPECT_TRUE(p.palette == ref.palette) << same;
  }
  struct Size {
    const char* name;
    uint16_t width, height;
  } sizes[] = {
      {"pal8w124.bmp", 124, 61}, {"pal8w125.bmp", 125, 62}, {"pal8w126.bmp", 126, 63}, {"pal8nonsquare.bmp", 127, 32}};
  for (const Size& s : sizes) {
    const Picture& p = good[s.name].picture;
    EXPECT_EQ(p.width, s.width) << s.name;
    EXPECT_EQ(p.height, s.height) << s.name;
    EXPECT_TRUE(p.palette == ref.palette) << s.name;
  }

  // Damaged and unusual files are read or refused with a message.
  for (const char* folder : {"bad", "questionable"}) {
    for (const auto& entry : fs::directory_iterator(root / folder)) {
      Result r = read(entry.path());
      if (!r.ok) {
        EXPECT_NE(r.console, "") << entry.path();
      }
    }
  }
}

// Every picture of good/ and every palette picture of questionable/ gives the
// colours of its reference picture, decoded by libspng; everything in bad/ is
// refused with a message, but for two uncompressed 8-bit files that the kit
// has always read (indexes past a short colour table are black; a colour
// count past the table is cut to the table).
TEST(ReadBmpCorpus, ColoursOfTheReferencePictures) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(KIT_CORPUS_DIR) / "bmpsuite";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  auto reference = [&root](const std::string& name, uint32_t& w, uint32_t& h) {
    const Bytes png = testing::read_file((root / "reference" / name).string());
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    spng_ihdr ihdr{};
    size_t size = 0;
    Bytes rgba;
    if (spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
      rgba.resize(size);
      if (spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) rgba.clear();
    }
    spng_ctx_free(ctx);
    w = ihdr.width;
    h = ihdr.height;
    return rgba;
  };
  const std::pair<const char*, const char*> cases[] = {
      {"good/pal1.bmp", "pal1.png"},
      {"good/pal1wb.bmp", "pal1.png"},
      {"good/pal1bg.bmp", "pal1bg.png"},
      {"good/pal4.bmp", "pal4.png"},
      {"good/pal4rle.bmp", "pal4.png"},
      {"good/pal4gs.bmp", "pal4gs.png"},
      {"good/pal8.bmp", "pal8.png"},
      {"good/pal8-0.bmp", "pal8.png"},
      {"good/pal8os2.bmp", "pal8.png"},
      {"good/pal8topdown.bmp", "pal8.png"},
      {"good/pal8v4.bmp", "pal8.png"},
      {"good/pal8v5.bmp", "pal8.png"},
      {"good/pal8rle.bmp", "pal8.png"},
      {"good/pal8gs.bmp", "pal8gs.png"},
      {"good/pal8w124.bmp", "pal8w124.png"},
      {"good/pal8w125.bmp", "pal8w125.png"},
      {"good/pal8w126.bmp", "pal8w126.png"},
      {"good/pal8nonsquare.bmp", "pal8nonsquare-e.png"},
      {"good/rgb24.bmp", "rgb24.png"},
      {"questionable/pal1p1.bmp", "pal1p1.png"},
      {"questionable/pal2.bmp", "pal2.png"},
      {"questionable/pal2color.bmp", "pal2color.png"},
      {"questionable/pal4rlecut.bmp", "pal4rlecut-0.png"},
      {"questionable/pal4rletrns.bmp", "pal4rletrns-0.png"},
      {"questionable/pal8rlecut.bmp", "pal8rlecut-0.png"},
      {"questionable/pal8rletrns.bmp", "pal8rletrns-0.png"},
      {"questionable/pal8offs.bmp", "pal8.png"},
      {"questionable/pal8os2-hs.bmp", "pal8.png"},
      {"questionable/pal8os2-sz.bmp", "pal8.png"},
      {"questionable/pal8os2sp.bmp", "pal8.png"},
      {"questionable/pal8os2v2-16.bmp", "pal8.png"},
      {"questionable/pal8os2v2-40sz.bmp", "pal8.png"},
      {"questionable/pal8os2v2-sz.bmp", "pal8.png"},
      {"questionable/pal8os2v2.bmp", "pal8.png"},
      {"questionable/pal8oversizepal.bmp", "pal8.png"},
  };
  for (const auto& [bmp, png] : cases) {
    uint32_t w = 0, h = 0;
    const Bytes want = reference(png, w, h);
    ASSERT_EQ(want.size(), size_t(w) * h * 4) << png;
    Fixture f;
    Picture p;
    ASSERT_TRUE(f.load("PIC.BMP", testing::read_file((root / bmp).string()), p)  // palette pictures
                || f.load("PIC.BMP", testing::read_file((root / bmp).string()), p, false, TrueColour::keep))
        << bmp << ": " << f.console.text();
    ASSERT_EQ(p.width, w) << bmp;
    ASSERT_EQ(p.height, h) << bmp;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* r = want.data() + (size_t(y) * w + x) * 4;  // top line first
        const size_t at = size_t(h - 1 - y) * w + x;
        const Rgb got =
            p.true_colour ? Rgb{p.rgba[4 * at], p.rgba[4 * at + 1], p.rgba[4 * at + 2]} : p.palette[p.pixels[at]];
        ASSERT_EQ(got, (Rgb{r[0], r[1], r[2]})) << bmp << " at " << x << "," << y;
      }
    }
  }

  const std::set<std::string> read_as_ever = {"pal8badindex.bmp", "badpalettesize.bmp"};
  for (const auto& entry : fs::directory_iterator(root / "bad")) {
    const std::string name = entry.path().filename().string();
    Fixture f;
    Picture p;
    const bool ok = f.load("PIC.BMP", testing::read_file(entry.path().string()), p, false, TrueColour::keep);
    EXPECT_EQ(ok, read_as_ever.count(name) == 1) << name << ": " << f.console.text();
    if (!ok) {
      EXPECT_NE(f.console.text(), "") << name;
    }
    EXPECT_EQ(io_failed(f.rt), 0) << name;
  }
}
#endif

}  // namespace
}  // namespace kit
