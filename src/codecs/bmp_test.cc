/*
 * Tests the BMP codec through PictureRun's load and save helpers. Files are built by hand or by
 * make_bmp from a sample picture, read back, and compared with that picture; damaged files must
 * fail with an exact console message and leave no fault pending. Written files are checked byte by
 * byte: the 54-byte headers, the 1024-byte colour table, and rows padded to four bytes. When
 * KIT_CORPUS_DIR is defined, the pictures of a bmpsuite folder are also read and compared with
 * reference PNGs decoded by libspng.
 */
#include "codecs/bmp.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "support/little_endian.h"
#include "support/picture_files.h"

namespace kit {
namespace {

using testing::BmpOptions;
using testing::Bytes;
using testing::make_bmp;
using testing::PictureRun;
using testing::put16;
using testing::put32;
using testing::sample_picture;
using testing::u32;

// The first `entries` colours of `p`, the rest black.
Palette first_colours(const Palette& p, uint32_t entries) {
  Palette out{};
  // Capped at 256 so that the "300 colours listed" case expects exactly the full table; entries
  // past `entries` stay as `out{}` left them.
  std::copy_n(p.begin(), std::min<uint32_t>(entries, 256), out.begin());
  return out;
}

// ---------------------------------------------------------------- reading

TEST(ReadBmp, ClassicLayoutByteByByte) {
  // 40-byte header, 1024-byte table, rows from byte 1078, each padded to 4.
  Bytes file(1078 + 2 * 4, 0);
  file[0] = 'B';
  file[1] = 'M';
  // Offset 10 holds where the rows start: 1078 = 14 (file header) + 40 (info header) + 256 × 4
  // (table). Then come the info size, width 3, height 2 (positive, so bottom-up), 1 plane and 8
  // bits; compression at 30 stays 0.
  put32(file, 10, 1078);
  put32(file, 14, 40);
  put32(file, 18, 3);
  put32(file, 22, 2);
  put16(file, 26, 1);
  put16(file, 28, 8);
  // Entry 7 starts at 54 + 28 = 82 and is stored blue, green, red; its fourth byte of 99 must be
  // ignored, since no entry has 255 there.
  file[54 + 4 * 7 + 0] = 1;  // blue
  file[54 + 4 * 7 + 1] = 2;  // green
  file[54 + 4 * 7 + 2] = 3;  // red
  file[54 + 4 * 7 + 3] = 99;
  // Each row is 3 pixels plus one 0xEE fill byte, which must not show up in the pixels.
  const uint8_t rows[] = {7, 8, 9, 0xEE, 4, 5, 6, 0xEE};
  std::copy(std::begin(rows), std::end(rows), file.begin() + 1078);

  PictureRun f;
  Picture p;
  ASSERT_TRUE(f.load("P.BMP", file, p)) << f.console.text();
  EXPECT_EQ(f.console.text(), "");
  EXPECT_EQ(p.width, 3);
  EXPECT_EQ(p.height, 2);
  EXPECT_EQ(p.pixels, (Bytes{7, 8, 9, 4, 5, 6}));  // first stored row is row 0, the bottom
  EXPECT_EQ(p.palette[7], (Rgb{3, 2, 1}));
  // Entry 8 is all zero in the file, so it reads as black.
  EXPECT_EQ(p.palette[8], (Rgb{0, 0, 0}));
}

TEST(ReadBmp, HeadersAreTakenWhereTheFileSays) {
  // colours_read is how many table entries the reader should take; make_bmp's picture has colours
  // beyond them that must come back black.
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
  // Each case is read into a picture that already holds other content, and must match `want`
  // exactly with no console output.
  for (const Case& c : cases) {
    // The seed width × 31 + height gives each size its own pixels and palette.
    Picture want = sample_picture(c.width, c.height, c.width * 31 + c.height);
    PictureRun f;
    Picture got = sample_picture(3, 3, 99);  // a previous load is replaced
    EXPECT_TRUE(f.load("P.BMP", make_bmp(want, c.options), got)) << c.what << ": " << f.console.text();
    EXPECT_EQ(f.console.text(), "") << c.what;
    EXPECT_EQ(got.width, want.width) << c.what;
    EXPECT_EQ(got.height, want.height) << c.what;
    EXPECT_TRUE(got.pixels == want.pixels) << c.what;
    // Only the first colours_read entries are expected; for example, "table cut by the pixel
    // offset" keeps 200 and the rest are black.
    EXPECT_TRUE(got.palette == first_colours(want.palette, c.colours_read)) << c.what;
  }
}

TEST(ReadBmp, RefusesWithAMessage) {
  const Picture pic = sample_picture(5, 4);
  auto bmp = [&pic](BmpOptions o) { return make_bmp(pic, o); };
  // A whole make_bmp file cut to n bytes. For the 5 × 4 picture the rows are 8 bytes from 1078, so
  // 1078 + 24 leaves out the last row and 1078 + 28 leaves only half of it.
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
    PictureRun f;
    // The memory allowance is raised so that the 65535 × 65535 claims get past the memory check
    // and fail on the short file instead.
    f.rt.picture_memory = uint64_t(1) << 40;
    Picture p;
    EXPECT_FALSE(f.load("P.BMP", c.file, p)) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    // Less than 1 MB reserved shows that the reader did not allocate the claimed 65535 × 65535
    // bytes before finding the file too short.
    EXPECT_LT(p.pixels.capacity(), size_t(1) << 20) << c.what;
    // Every refusal must collect the file's fault so that it does not spill into the next
    // operation.
    EXPECT_FALSE(f.fault_left) << c.what << ": a fault was left for the next operation";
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
    // Written from offset 54: inside the header for 108 and 124-byte headers, and right after a
    // 40-byte header when compression is 3.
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
    // Only a 40-byte header with compression 3 keeps its three masks outside the header, so the
    // rows start 12 bytes later.
    const bool masks_after = c.info_size == 40 && c.compression == 3;
    const uint32_t start = 14 + c.info_size + (masks_after ? 12 : 0);
    Bytes b(start, 0);
    b[0] = 'B', b[1] = 'M';
    put32(b, 10, start);
    put32(b, 14, c.info_size);
    // Each picture is 2 pixels wide and 1 high.
    put32(b, 18, 2);
    put32(b, 22, 1);
    put16(b, 26, 1);
    put16(b, 28, c.bits);
    put32(b, 30, c.compression);
    for (size_t i = 0; i < c.masks.size(); ++i) put32(b, 54 + 4 * i, c.masks[i]);
    for (uint32_t v : c.pixels) {
      // Each pixel is stored little-endian in bits / 8 bytes.
      for (int k = 0; k < c.bits / 8; ++k) b.push_back(uint8_t(v >> (8 * k)));
    }
    // The row is already 4 or 8 bytes long; this only pads the file to a multiple of 4 before its
    // size is written at offset 2.
    b.resize((b.size() + 3) / 4 * 4, 0);
    put32(b, 2, uint32_t(b.size()));
    PictureRun f;
    Picture p;
    const bool ok = f.load("P.BMP", b, p, false, TrueColour::keep);
    // Partly transparent pixels are reported.
    size_t partly = 0;
    // Alphas strictly between 0 and 255 are counted. In the alpha case only 0x80 counts, which
    // gives the singular "1 partly transparent pixel".
    for (size_t i = 3; i < c.rgba.size(); i += 4) partly += c.rgba[i] != 0 && c.rgba[i] != 255;
    const std::string warning =
        partly == 0 ? ""
                    : "Warning: " + std::to_string(partly) + " partly transparent pixel" + (partly == 1 ? "" : "s") +
                          " in P.BMP: below half alpha taken as see-through, the rest as solid\n";
    // Refused cases expect just their message. Read cases expect the warning or nothing, and their
    // pixels are then checked. For example, 5-5-5 green 0x0200 is 16 of 31, scaled 16 × 255 / 31 ≈
    // 131.6 → 132; 5-6-5 green 0x0400 is 32 of 63 → 129.5 → 130.
    EXPECT_EQ(f.console.text(), *c.message ? std::string(c.message) : warning) << c.what;
    if (*c.message) continue;
    ASSERT_TRUE(ok) << c.what;
    EXPECT_TRUE(p.true_colour) << c.what;
    EXPECT_EQ(p.rgba, c.rgba) << c.what;
  }
}

// Most writers leave the fourth byte of every colour-table entry 0, or put
// anything there: then it means nothing. When some entry has it 255 (a solid
// colour) it is each entry's alpha, and entries below half are see-through.
TEST(ReadBmp, ColourTableAlphaWhenTheTableUsesIt) {
  Picture pic = sample_picture(4, 2);
  pic.pixels = {3, 4, 5, 6, 3, 4, 5, 6};
  const Bytes plain = make_bmp(pic);
  // A stray fourth byte with no entry at 255 must leave every entry solid.
  Bytes stray = plain;  // no entry marked solid: no alpha
  stray[54 + 4 * 3 + 3] = 99;
  Bytes marked = plain;
  // Every entry is marked solid; then entry 3 gets alpha 0, entry 4 gets 100 and entry 5 gets 200,
  // while entry 6 stays 255.
  for (size_t i = 0; i < 256; ++i) marked[54 + 4 * i + 3] = 255;
  marked[54 + 4 * 3 + 3] = 0;
  marked[54 + 4 * 4 + 3] = 100;
  marked[54 + 4 * 5 + 3] = 200;
  for (const Bytes* file : std::initializer_list<const Bytes*>{&plain, &stray}) {
    PictureRun f;
    Picture got;
    ASSERT_TRUE(f.load("P.BMP", *file, got, false, TrueColour::keep));
    EXPECT_EQ(got.entry_alpha, Picture::all_solid());
    EXPECT_EQ(f.console.text(), "");
  }
  {
    PictureRun f;
    Picture got;
    ASSERT_TRUE(f.load("P.BMP", marked, got, false, TrueColour::keep));
    EXPECT_EQ(got.pixels, pic.pixels);
    EXPECT_EQ(got.entry_alpha[3], 0);
    EXPECT_EQ(got.entry_alpha[4], 100);
    EXPECT_EQ(got.entry_alpha[5], 200);
    EXPECT_EQ(got.entry_alpha[6], 255);
    // Entries 4 and 5 are each used by two pixels, which makes four partly transparent pixels.
    EXPECT_EQ(f.console.text(),
              "Warning: 4 partly transparent pixels in P.BMP: below half alpha taken as see-through, the rest as "
              "solid\n");
  }
  PictureRun f;
  Picture got;
  // Loaded with the default arguments, the pixels of entries below half alpha (3 at 0 and 4 at
  // 100) come back as index 0, while entry 5 at 200 keeps its index.
  ASSERT_TRUE(f.load("P.BMP", marked, got));
  EXPECT_EQ(got.pixels, (std::vector<uint8_t>{0, 0, 5, 6, 0, 0, 5, 6}));
}

TEST(ReadBmp, LowMemoryIsReportedBeforeReading) {
  PictureRun f;
  // 100 × 50 = 5000 pixel bytes exceed a 4096-byte allowance, so the load fails with the memory
  // message before reading rows.
  f.rt.picture_memory = 4096;
  Picture p;
  EXPECT_FALSE(f.load("P.BMP", make_bmp(sample_picture(100, 50)), p));
  EXPECT_EQ(f.console.text(), "Error: Low memory: 4 Kb needed file: P.BMP\n");
}

TEST(ReadBmp, ShortReadsAreReadFaults) {
  // The host cuts the reads short; the file's size still says it is whole.
  const Bytes file = make_bmp(sample_picture(6, 5));  // rows of 8: padding on the last row too
  // The cuts fall in the file header, the info header, the colour table, at the first row, inside
  // the rows, and at size − 3. With 8-byte rows from 1078, size − 3 leaves the last row short by
  // one pixel and its two fill bytes.
  for (uint64_t limit :
       {uint64_t(12), uint64_t(40), uint64_t(500), uint64_t(1078), uint64_t(1100), uint64_t(file.size() - 3)}) {
    PictureRun f;
    f.fs.cut_reads("P.BMP", limit);
    Picture p;
    EXPECT_FALSE(f.load("P.BMP", file, p)) << limit;
    EXPECT_EQ(f.console.text(), "Error: Read fault file: P.BMP\n") << limit;
    // Like the refusals, a short read must not leave its fault behind.
    EXPECT_FALSE(f.fault_left) << limit;
  }
}

// The colour table alone, from where the headers say, also of a compressed
// picture.
TEST(ReadBmpPalette, TheTableWhereTheHeadersSay) {
  const Picture pic = sample_picture(4, 4);
  struct Case {
    const char* what;
    BmpOptions options;
    uint32_t entries;
  } cases[] = {
      {"classic", {}, 256},
      {"run-length coded, 16 colours, a gap before the rows", {.colours = 16, .gap = 7, .compression = 1}, 16},
      {"OS/2 1.x header, 3-byte entries", {.info_size = 12}, 256},
      {"4 bits, no colour count", {.bit_count = 4}, 16},
      {"table cut by the pixel offset", {.table_entries = 200}, 200},
  };
  for (const Case& c : cases) {
    PictureRun run;
    run.fs.put("P.BMP", make_bmp(pic, c.options));
    File in(run.rt);
    ASSERT_TRUE(in.open_read("P.BMP"));
    Palette got;
    // Filled with a colour that is not black, so entries missing from the table must be
    // overwritten with black.
    got.fill(Rgb{1, 2, 3});
    // "4 bits, no colour count" expects 1 << 4 = 16 entries; the run-length case shows that the
    // table is read even though the pixels are compressed.
    EXPECT_TRUE(read_bmp_palette(run.rt, in, got)) << c.what << ": " << run.console.text();
    EXPECT_EQ(run.console.text(), "") << c.what;
    EXPECT_TRUE(got == first_colours(pic.palette, c.entries)) << c.what;
  }
}

// ---------------------------------------------------------------- writing

TEST(BmpWrite, RowStrideRoundsUpToFour) {
  struct Case {
    uint32_t width;
    size_t stride;
  } cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {321, 324}, {65535, 65536}};
  for (const Case& c : cases) EXPECT_EQ(bmp_row_stride(c.width), c.stride) << c.width;
}

TEST(BmpWrite, ThreeByTwoIsByteExact) {
  Picture p = sample_picture(3, 2);
  p.pixels = {1, 2, 3, 4, 5, 6};  // bottom row 1 2 3, top row 4 5 6
  p.palette[0] = Rgb{0, 255, 3};
  p.palette[1] = Rgb{1, 254, 10};
  PictureRun run;
  Bytes out;
  // 3 pixels pad to 4, so two rows take 8 bytes after the 1078-byte headers and table: 1086 in
  // all.
  ASSERT_TRUE(run.save(p, PictureKind::bmp, out)) << run.console.text();
  const Bytes head = {
      'B',  'M',  0x3E, 0x04, 0,   0,        // 1086 bytes
      0,    0,    0,    0,                   // reserved
      0x36, 0x04, 0,    0,                   // rows at 1078
      40,   0,    0,    0,                   // information header size
      3,    0,    0,    0,                   // width
      2,    0,    0,    0,                   // height, bottom-up
      1,    0,    8,    0,                   // planes, bits per pixel
      0,    0,    0,    0,                   // no compression
      0,    0,    0,    0,                   // image size
      100,  0,    0,    0,    100, 0, 0, 0,  // pixels per metre
      0,    1,    0,    0,    0,   1, 0, 0,  // colours used, important
  };
  ASSERT_EQ(out.size(), 1086u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 54), head);
  // Table entries are written blue, green, red, then 0: entry 0 {0, 255, 3} becomes 3, 255, 0, 0.
  EXPECT_EQ(Bytes(out.begin() + 54, out.begin() + 62), (Bytes{3, 255, 0, 0, 10, 254, 1, 0}));
  // Rows are stored bottom row first, each followed by a single 0 fill byte.
  EXPECT_EQ(Bytes(out.begin() + 1078, out.end()), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_EQ(run.console.text(), "");
}

TEST(BmpWrite, LayoutForEachSize) {
  struct Case {
    uint16_t width, height;
  } cases[] = {{0, 0}, {1, 1}, {5, 3}, {8, 2}, {6, 0}, {0, 4}, {301, 7}, {1024, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Picture p = sample_picture(c.width, c.height, c.width * 31 + c.height);
    PictureRun run;
    Bytes out;
    ASSERT_TRUE(run.save(p, PictureKind::bmp, out)) << run.console.text();
    // The same rounding as bmp_row_stride; zero-width pictures give a 1078-byte file with no row
    // bytes.
    const size_t stride = (c.width + 3) / 4 * 4;
    ASSERT_EQ(out.size(), 1078 + stride * c.height);
    EXPECT_EQ(u32(out, 2), out.size());
    EXPECT_EQ(u32(out, 10), 1078u);
    EXPECT_EQ(u32(out, 18), c.width);
    EXPECT_EQ(u32(out, 22), c.height);
    for (size_t i = 0; i < 256; ++i) {
      const Rgb& rgb = p.palette[i];
      ASSERT_EQ(Bytes(out.begin() + 54 + 4 * i, out.begin() + 58 + 4 * i), (Bytes{rgb.blue, rgb.green, rgb.red, 0}))
          << i;
    }
    for (size_t r = 0; r < c.height; ++r) {
      // Stored row r is picture row r, since the writer always stores bottom-up with a positive
      // height.
      auto row = out.begin() + 1078 + r * stride;
      ASSERT_EQ(Bytes(row, row + c.width), Bytes(p.row(r), p.row(r) + c.width)) << "row " << r;
      ASSERT_EQ(Bytes(row + c.width, row + stride), Bytes(stride - c.width, 0)) << "fill of row " << r;
    }
  }
}

// ---------------------------------------------------------------- corpus

#ifdef KIT_CORPUS_DIR
TEST(ReadBmpCorpus, BmpSuite) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(KIT_CORPUS_DIR) / "bmpsuite";
  // Without the corpus the test is skipped rather than failed.
  if (!fs::is_directory(root)) GTEST_SKIP() << root << " is absent";

  struct Result {
    bool ok = false;
    std::string console;
    Picture picture;
  };
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PictureRun f;
    Result r;
    r.ok = f.load("PIC.BMP", data, r.picture);
    r.console = f.console.text();
    return r;
  };

  std::map<std::string, Result> good;
  for (const auto& entry : fs::directory_iterator(root / "good")) {
    std::string name = entry.path().filename().string();
    // Only the 8-bit palette files of good/, named "pal8…", are read here.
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
  // These variants differ only in header, row order, table size or coding, so they must decode to
  // the same pixels and palette as pal8.bmp.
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
      // A file may be read, but a refusal must always say why.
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
  // Unlike BmpSuite, this test fails when the corpus folder is absent.
  ASSERT_TRUE(fs::is_directory(root)) << root;
  auto reference = [&root](const std::string& name, uint32_t& w, uint32_t& h) {
    const Bytes png = testing::read_file((root / "reference" / name).string());
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png.data(), png.size());
    spng_ihdr ihdr{};
    size_t size = 0;
    Bytes rgba;
    // On any decoding failure rgba stays empty, and the size check after the call catches it.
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
    PictureRun f;
    Picture p;
    // Palette pictures load with the default arguments; true-colour files such as rgb24.bmp need
    // TrueColour::keep for the second try.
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
    PictureRun f;
    Picture p;
    const bool ok = f.load("PIC.BMP", testing::read_file(entry.path().string()), p, false, TrueColour::keep);
    // Every file in bad/ must be refused, except the two named in read_as_ever, which must be
    // read.
    EXPECT_EQ(ok, read_as_ever.count(name) == 1) << name << ": " << f.console.text();
    if (!ok) {
      EXPECT_NE(f.console.text(), "") << name;
    }
    EXPECT_FALSE(f.fault_left) << name;
  }
}
#endif

}  // namespace
}  // namespace kit
