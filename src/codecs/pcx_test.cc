/*
 * Checks the PCX reader, writer and line coder through the PictureRun harness, which loads a byte
 * image under a file name into a Picture, or saves a Picture to bytes, and keeps the console text.
 * Reading cases build files with make_pcx, whose options change single header fields, the line
 * length, the palette marker or the raw line data. They then compare pixels, palette and the exact
 * message. Writing cases decode the output again with decode_pcx_line, and line cases hold
 * encode_pcx_line to fixed outputs, random round trips and its 2 * count bound.
 */
#include "codecs/pcx.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/little_endian.h"
#include "support/picture_files.h"

namespace kit {
namespace {

using testing::Bytes;
using testing::make_pcx;
using testing::PcxOptions;
using testing::PictureRun;
using testing::sample_picture;
using testing::u16;

// ---------------------------------------------------------------- reading

// Each pixel as a run of one, as some writers do.
Bytes single_runs(const Picture& p, uint16_t bpl) {
  // The file holds the top line first while the picture's row 0 is its bottom row, so rows go out
  // from height - 1 down to 0, and none go out for height 0. Every byte of a line, padding past
  // the width included, becomes 0xC1 (a count of one) and its value, with padding 0.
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
    PictureRun f;
    Picture got;
    EXPECT_TRUE(f.load("P.PCX", make_pcx(want, c.options), got)) << c.what << ": " << f.console.text();
    EXPECT_EQ(f.console.text(), "") << c.what;
    EXPECT_EQ(got.width, want.width) << c.what;
    EXPECT_EQ(got.height, want.height) << c.what;
    EXPECT_TRUE(got.pixels == want.pixels) << c.what;
    Palette pal = want.palette;
    // A 6-bit palette only returns what six bits can hold, so each expected entry loses its low
    // two bits: 255 is expected as 252, and 130 as 128.
    if (c.options.palette_marker == 10) {
      for (Rgb& e : pal) e = Rgb{uint8_t(e.red & ~3), uint8_t(e.green & ~3), uint8_t(e.blue & ~3)};
    }
    EXPECT_TRUE(got.palette == pal) << c.what;
  }

  // Single-byte runs, and the 6-bit value 63 becoming 252.
  Picture want = sample_picture(6, 3, 5);
  // All three components are multiples of 4, so they pass through six bits unchanged.
  want.palette[9] = Rgb{252, 0, 4};
  PictureRun f;
  Picture got;
  // The data option takes the place of make_pcx's own coding; 6 is the width, so single_runs
  // writes no padding.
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
  // In "empty runs", 0xC0 asks for zero copies but still takes the next byte as its value, so 0xC0
  // 1 and 0xC0 2 add nothing, and the four bytes fit exactly with no warning. In "last run one
  // over", 3 + 2 = 5 bytes meet a line of 4, and one 9 is dropped.
  for (const Case& c : cases) {
    Picture pic = sample_picture(4, 1);
    PictureRun f;
    Picture got;
    EXPECT_TRUE(f.load("P.PCX", make_pcx(pic, {.bytes_per_line = c.bpl, .data = c.data}), got)) << c.what;
    EXPECT_EQ(f.console.text(), c.warned ? "Warning, bad data in file P.PCX\n" : "") << c.what;
    EXPECT_EQ(got.pixels, c.pixels) << c.what;
  }

  // A run past the end of a line does not spill into the next line.
  Picture pic = sample_picture(2, 2);
  PictureRun f;
  Picture got;
  // The top line is 0xFF 5, a run of 63 cut to its 2 bytes. The next line starts afresh at the
  // plain 6 and 0xC1 7, so the bottom row reads 6 7.
  ASSERT_TRUE(f.load("P.PCX", make_pcx(pic, {.data = Bytes{0xFF, 5, 6, 0xC1, 7}}), got));
  EXPECT_EQ(got.pixels, (Bytes{6, 7, 5, 5}));  // the top line, 5 5, is the last row
  EXPECT_EQ(f.console.text(), "Warning, bad data in file P.PCX\n");
}

TEST(ReadPcx, RefusesWithAMessage) {
  const Picture pic = sample_picture(4, 4);
  auto pcx = [&pic](PcxOptions o) { return make_pcx(pic, o); };
  Bytes header_only = pcx({});
  // 128 bytes is the header alone, which leaves no room for the 769-byte palette block.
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
    PictureRun f;
    // Memory is set far above any case, so each refusal comes from the check under test and not
    // from a low-memory message.
    f.rt.picture_memory = uint64_t(1) << 40;
    Picture p;
    EXPECT_FALSE(f.load("P.PCX", c.file, p)) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    // Capacity under 1 MiB after each refusal rules out a buffer sized from the header alone. The
    // 65535 x 65535 case would need about 4 GiB for a 1 KB file.
    EXPECT_LT(p.pixels.capacity(), size_t(1) << 20) << c.what;
    EXPECT_FALSE(f.fault_left) << c.what;
  }
}

TEST(ReadPcx, LowMemoryAndShortReads) {
  const Bytes file = make_pcx(sample_picture(64, 64));
  {
    PictureRun f;
    f.rt.picture_memory = 1024;
    Picture p;
    EXPECT_FALSE(f.load("P.PCX", file, p));
    // 64 x 64 pixels need 4096 bytes, reported as 4 Kb, over the 1024 allowed.
    EXPECT_EQ(f.console.text(), "Error: Low memory: 4 Kb needed file: P.PCX\n");
  }
  // Reads are cut inside the header (100), inside the line data (1000), right where the 769-byte
  // palette block begins, and before its last byte; each must end in the same Read fault.
  for (uint64_t limit : {uint64_t(100), uint64_t(1000), uint64_t(file.size() - 769), uint64_t(file.size() - 1)}) {
    PictureRun f;
    f.fs.cut_reads("P.PCX", limit);
    Picture p;
    EXPECT_FALSE(f.load("P.PCX", file, p)) << limit;
    EXPECT_EQ(f.console.text(), "Error: Read fault file: P.PCX\n") << limit;
    EXPECT_FALSE(f.fault_left) << limit;
  }
}

// ---------------------------------------------------------------- writing

// A plain PCX line decoder: false when the data runs out or a run does not end
// exactly at the end of the line.
bool decode_pcx_line(const Bytes& data, size_t& pos, size_t count, Bytes& line) {
  // Any byte of 192 or more is a count whose low six bits give the copies of the byte after it, so
  // 0xC3 7 means 7 7 7.
  line.clear();
  while (line.size() < count) {
    if (pos >= data.size()) return false;
    uint8_t b = data[pos++];
    size_t n = 1;
    if (b >= 192) {
      if (pos >= data.size()) return false;
      n = b & 63;
      b = data[pos++];
    }
    line.insert(line.end(), n, b);
  }
  // A last run that overshoots leaves the loop with more than count bytes, and that fails just
  // like data running out.
  return line.size() == count;
}

TEST(PcxWrite, ThreeByTwoIsByteExact) {
  Picture p = sample_picture(3, 2);
  p.pixels = {1, 2, 3, 200, 200, 9};  // bottom row 1 2 3, top row 200 200 9
  p.palette[0] = Rgb{0, 255, 3};
  p.palette[1] = Rgb{1, 254, 10};
  PictureRun run;
  Bytes out;
  ASSERT_TRUE(run.save(p, PictureKind::pcx, out)) << run.console.text();
  Bytes head(128, 0);
  // Signature 10, version 5, coding 1, 8 bits, then the window 0,0 to 2,1, that is width - 1 and
  // height - 1 as little-endian words.
  const Bytes start = {10, 5, 1, 8, 0, 0, 0, 0, 2, 0, 1, 0, 0x40, 0x01, 200, 0};
  std::copy(start.begin(), start.end(), head.begin());
  const Bytes middle = {19, 1, 3, 0, 1, 0, 0x2C, 0x01, 0x2C, 0x01};
  std::copy(middle.begin(), middle.end(), head.begin() + 64);
  // 128 header bytes, 6 coded bytes (194 200 9 for the top line, 1 2 3 for the bottom), and 769
  // for the marker 12 plus 256 three-byte entries.
  ASSERT_EQ(out.size(), 128 + 6 + 769u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 128), head);
  // The top line first, each line coded by itself.
  EXPECT_EQ(Bytes(out.begin() + 128, out.begin() + 135), (Bytes{194, 200, 9, 1, 2, 3, 12}));
  EXPECT_EQ(Bytes(out.end() - 768, out.end() - 762), (Bytes{0, 255, 3, 1, 254, 10}));
  EXPECT_EQ(run.console.text(), "");
}

TEST(PcxWrite, LayoutForEachSize) {
  struct Case {
    uint16_t width, height;
  } cases[] = {{0, 0}, {1, 1}, {3, 2}, {321, 200}, {6, 0}, {0, 3}, {7001, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Picture p = sample_picture(c.width, c.height, c.width * 17 + c.height);
    PictureRun run;
    Bytes out;
    ASSERT_TRUE(run.save(p, PictureKind::pcx, out)) << run.console.text();
    ASSERT_GE(out.size(), 128u + 769u);
    // Both sizes are stored minus one in 16 bits, so 0 x 0 gives 65535 in each field.
    EXPECT_EQ(u16(out, 8), uint16_t(c.width - 1));
    EXPECT_EQ(u16(out, 10), uint16_t(c.height - 1));
    EXPECT_EQ(u16(out, 66), c.width);  // no pad byte for odd widths
    size_t pos = 128;
    Bytes line;
    for (size_t r = c.height; r-- > 0;) {
      ASSERT_TRUE(decode_pcx_line(out, pos, c.width, line)) << "row " << r;
      ASSERT_EQ(line, Bytes(p.row(r), p.row(r) + c.width)) << "row " << r;
    }
    ASSERT_EQ(pos, out.size() - 769) << "lines end where the palette starts";
    EXPECT_EQ(out[pos], 12);
    for (size_t i = 0; i < 256; ++i) {
      const Rgb& rgb = p.palette[i];
      ASSERT_EQ(Bytes(out.begin() + pos + 1 + 3 * i, out.begin() + pos + 4 + 3 * i),
                (Bytes{rgb.red, rgb.green, rgb.blue}))
          << i;
    }
  }
}

TEST(PcxLine, RunCoding) {
  auto run = [](size_t n, uint8_t v) { return Bytes(n, v); };
  auto cat = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A count holds at most 63, so 64 nines become 255 9 193 9, and 320 = 5 x 63 + 5 ends in 197 7.
  // A lone value of 192 or more needs 193 before it, while 191 and below stand alone.
  struct Case {
    const char* what;
    Bytes line;
    Bytes coded;
  } cases[] = {
      {"empty", {}, {}},
      {"one low byte", {5}, {5}},
      {"191 is plain", {191}, {191}},
      {"192 alone", {192}, {193, 192}},
      {"255 alone", {255}, {193, 255}},
      {"run of two", {7, 7}, {194, 7}},
      {"run of two high", {200, 200}, {194, 200}},
      {"mixed", {1, 2, 2, 200, 3}, {1, 194, 2, 193, 200, 3}},
      {"run of 62", run(62, 9), {254, 9}},
      {"run of 63", run(63, 9), {255, 9}},
      {"run of 64", run(64, 9), {255, 9, 193, 9}},
      {"run of 126", run(126, 0), {255, 0, 255, 0}},
      {"run of 127 high", run(127, 250), {255, 250, 255, 250, 193, 250}},
      {"320 sevens", run(320, 7), {255, 7, 255, 7, 255, 7, 255, 7, 255, 7, 197, 7}},
      {"high bytes unlike their neighbours", {192, 193, 192}, {193, 192, 193, 193, 193, 192}},
      {"run ends inside a word", cat(run(13, 4), {5, 5, 6}), {205, 4, 194, 5, 6}},
      {"runs back to back", cat(run(9, 1), run(9, 2)), {201, 1, 201, 2}},
  };
  for (const Case& c : cases) {
    // The buffer is one byte over the 2 * count the coder may use, so even the empty line has a
    // byte; the resize keeps only the returned length.
    Bytes out(2 * c.line.size() + 1, 0xEE);
    size_t n = encode_pcx_line(c.line.data(), c.line.size(), out.data());
    out.resize(n);
    EXPECT_EQ(out, c.coded) << c.what;
  }
}

TEST(PcxLine, DecodesBackToTheLine) {
  // Lines built from segments of random length and value, with values biased
  // towards the count-byte range, in both short and long lines.
  std::mt19937 rng(12345);
  const uint8_t values[] = {0, 1, 63, 191, 192, 193, 254, 255};
  Bytes line, coded, decoded;
  for (int trial = 0; trial < 3000; ++trial) {
    size_t length = trial % 10 == 0 ? rng() % 9000 : rng() % 200;
    line.clear();
    while (line.size() < length) {
      // Segments reach 140 bytes, more than one count can hold, so long runs must be split.
      size_t seg = 1 + rng() % (rng() % 2 ? 4 : 140);
      seg = std::min(seg, length - line.size());
      if (rng() % 3 == 0) {
        for (size_t i = 0; i < seg; ++i) line.push_back(uint8_t(rng()));
      } else {
        line.insert(line.end(), seg, rng() % 2 ? values[rng() % 8] : uint8_t(rng()));
      }
    }
    coded.assign(2 * length, 0);  // exactly the promised room
    size_t n = encode_pcx_line(line.data(), length, coded.data());
    ASSERT_LE(n, 2 * length);
    coded.resize(n);
    size_t pos = 0;
    ASSERT_TRUE(decode_pcx_line(coded, pos, length, decoded)) << trial;
    // The decoder must stop exactly at the coder's last byte.
    ASSERT_EQ(pos, n) << trial;
    ASSERT_EQ(decoded, line) << trial;
  }
}

TEST(PcxLine, WorstCaseFillsTwiceTheWidth) {
  for (size_t length : {size_t(1), size_t(2), size_t(6001), size_t(65535)}) {
    Bytes line(length);
    // 192 and 193 alternate, so no neighbours match and every pixel needs its own count byte: 2
    // bytes per pixel, e.g. 131070 for 65535.
    for (size_t i = 0; i < length; ++i) line[i] = uint8_t(192 + i % 2);
    Bytes coded(2 * length);
    EXPECT_EQ(encode_pcx_line(line.data(), length, coded.data()), 2 * length) << length;
  }
}

}  // namespace
}  // namespace kit
