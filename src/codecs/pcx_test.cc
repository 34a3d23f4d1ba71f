#include "codecs/pcx.h"

#include <gtest/gtest.h>

#include "codecs/bmp.h"
#include "support/little_endian.h"
#include "support/memory_file_system.h"

#include <random>
#include <string>
#include <vector>

namespace kit {
namespace {

using testing::u16;
using testing::u32;

using Bytes = std::vector<uint8_t>;

struct Fixture {
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt{console, fs};
};

// A picture whose every pixel and palette entry tells where it came from.
Picture make_picture(uint16_t width, uint16_t height, uint32_t seed = 1) {
  Picture p;
  p.resize(width, height);
  std::mt19937 rng(seed);
  for (uint8_t& px : p.pixels) px = uint8_t(rng());
  for (size_t i = 0; i < 256; ++i) p.palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 + 3)};
  return p;
}

struct Written {
  bool ok = false;
  Bytes bytes;
  std::string console;
};

Written write_file(const Picture& picture, PictureKind kind, bool saving_line = false) {
  Fixture f;
  File out(f.rt);
  EXPECT_TRUE(out.create("OUT.PIC"));
  Written w;
  w.ok = save_picture(f.rt, out, picture, kind, saving_line);
  out.close();
  w.bytes = *f.fs.get("OUT.PIC");
  w.console = f.console.text();
  return w;
}

// A plain PCX line decoder: false when the data runs out or a run does not end
// exactly at the end of the line.
bool decode_pcx_line(const Bytes& data, size_t& pos, size_t count, Bytes& line) {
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
  return line.size() == count;
}

TEST(BmpWrite, RowStrideRoundsUpToFour) {
  struct Case {
    uint32_t width;
    size_t stride;
  } cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {321, 324}, {65535, 65536}};
  for (const Case& c : cases) EXPECT_EQ(bmp_row_stride(c.width), c.stride) << c.width;
}

TEST(BmpWrite, ThreeByTwoIsByteExact) {
  Picture p = make_picture(3, 2);
  p.pixels = {1, 2, 3, 4, 5, 6};  // bottom row 1 2 3, top row 4 5 6
  Written w = write_file(p, PictureKind::bmp);
  ASSERT_TRUE(w.ok) << w.console;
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
  ASSERT_EQ(w.bytes.size(), 1086u);
  EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + 54), head);
  EXPECT_EQ(Bytes(w.bytes.begin() + 54, w.bytes.begin() + 62), (Bytes{3, 255, 0, 0, 10, 254, 1, 0}));
  EXPECT_EQ(Bytes(w.bytes.begin() + 1078, w.bytes.end()), (Bytes{1, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_EQ(w.console, "");
}

TEST(BmpWrite, LayoutForEachSize) {
  struct Case {
    uint16_t width, height;
  } cases[] = {{0, 0}, {1, 1}, {5, 3}, {8, 2}, {6, 0}, {0, 4}, {301, 7}, {1024, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Picture p = make_picture(c.width, c.height, c.width * 31 + c.height);
    Written w = write_file(p, PictureKind::bmp);
    ASSERT_TRUE(w.ok) << w.console;
    const size_t stride = (c.width + 3) / 4 * 4;
    ASSERT_EQ(w.bytes.size(), 1078 + stride * c.height);
    EXPECT_EQ(u32(w.bytes, 2), w.bytes.size());
    EXPECT_EQ(u32(w.bytes, 10), 1078u);
    EXPECT_EQ(u32(w.bytes, 18), c.width);
    EXPECT_EQ(u32(w.bytes, 22), c.height);
    for (size_t i = 0; i < 256; ++i) {
      const Rgb& rgb = p.palette[i];
      ASSERT_EQ(Bytes(w.bytes.begin() + 54 + 4 * i, w.bytes.begin() + 58 + 4 * i),
                (Bytes{rgb.blue, rgb.green, rgb.red, 0}))
          << i;
    }
    for (size_t r = 0; r < c.height; ++r) {
      auto row = w.bytes.begin() + 1078 + r * stride;
      ASSERT_EQ(Bytes(row, row + c.width), Bytes(p.row(r), p.row(r) + c.width)) << "row " << r;
      ASSERT_EQ(Bytes(row + c.width, row + stride), Bytes(stride - c.width, 0)) << "fill of row " << r;
    }
  }
}

TEST(PcxWrite, ThreeByTwoIsByteExact) {
  Picture p = make_picture(3, 2);
  p.pixels = {1, 2, 3, 200, 200, 9};  // bottom row 1 2 3, top row 200 200 9
  Written w = write_file(p, PictureKind::pcx);
  ASSERT_TRUE(w.ok) << w.console;
  Bytes head(128, 0);
  const Bytes start = {10, 5, 1, 8, 0, 0, 0, 0, 2, 0, 1, 0, 0x40, 0x01, 200, 0};
  std::copy(start.begin(), start.end(), head.begin());
  const Bytes middle = {19, 1, 3, 0, 1, 0, 0x2C, 0x01, 0x2C, 0x01};
  std::copy(middle.begin(), middle.end(), head.begin() + 64);
  ASSERT_EQ(w.bytes.size(), 128 + 6 + 769u);
  EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + 128), head);
  // The top line first, each line coded by itself.
  EXPECT_EQ(Bytes(w.bytes.begin() + 128, w.bytes.begin() + 135), (Bytes{194, 200, 9, 1, 2, 3, 12}));
  EXPECT_EQ(Bytes(w.bytes.end() - 768, w.bytes.end() - 762), (Bytes{0, 255, 3, 1, 254, 10}));
  EXPECT_EQ(w.console, "");
}

TEST(PcxWrite, LayoutForEachSize) {
  struct Case {
    uint16_t width, height;
  } cases[] = {{0, 0}, {1, 1}, {3, 2}, {321, 200}, {6, 0}, {0, 3}, {7001, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Picture p = make_picture(c.width, c.height, c.width * 17 + c.height);
    Written w = write_file(p, PictureKind::pcx);
    ASSERT_TRUE(w.ok) << w.console;
    ASSERT_GE(w.bytes.size(), 128u + 769u);
    EXPECT_EQ(u16(w.bytes, 8), uint16_t(c.width - 1));
    EXPECT_EQ(u16(w.bytes, 10), uint16_t(c.height - 1));
    EXPECT_EQ(u16(w.bytes, 66), c.width);  // no pad byte for odd widths
    size_t pos = 128;
    Bytes line;
    for (size_t r = c.height; r-- > 0;) {
      ASSERT_TRUE(decode_pcx_line(w.bytes, pos, c.width, line)) << "row " << r;
      ASSERT_EQ(line, Bytes(p.row(r), p.row(r) + c.width)) << "row " << r;
    }
    ASSERT_EQ(pos, w.bytes.size() - 769) << "lines end where the palette starts";
    EXPECT_EQ(w.bytes[pos], 12);
    for (size_t i = 0; i < 256; ++i) {
      const Rgb& rgb = p.palette[i];
      ASSERT_EQ(Bytes(w.bytes.begin() + pos + 1 + 3 * i, w.bytes.begin() + pos + 4 + 3 * i),
                (Bytes{rgb.red, rgb.green, rgb.blue}))
          << i;
    }
  }
}

// Whatever the writers write, the readers read back as it was: empty
// pictures too, which the PCX header holds as a window ending at 65535.
TEST(PictureWrite, TheReadersReadBackEveryPictureWritten) {
  const uint16_t widths[] = {0, 1, 2, 3, 4, 5, 63, 64, 65, 321};
  const uint16_t heights[] = {0, 1, 2, 3, 200};
  for (PictureKind kind : {PictureKind::bmp, PictureKind::pcx}) {
    for (uint16_t width : widths) {
      for (uint16_t height : heights) {
        SCOPED_TRACE(std::string(kind == PictureKind::pcx ? "PCX " : "BMP ") + std::to_string(width) + "x" +
                     std::to_string(height));
        const Picture p = make_picture(width, height, width * 7u + height);
        Written w = write_file(p, kind);
        ASSERT_TRUE(w.ok) << w.console;
        Fixture f;
        f.fs.put("BACK.PIC", w.bytes);
        File in(f.rt);
        ASSERT_TRUE(in.open_read("BACK.PIC"));
        Picture back;
        ASSERT_TRUE(kind == PictureKind::pcx ? read_pcx(f.rt, in, back) : read_bmp(f.rt, in, back)) << f.console.text();
        EXPECT_EQ(f.console.text(), "");
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.height, height);
        EXPECT_TRUE(back.palette == p.palette);
        EXPECT_EQ(back.pixels, p.pixels);
      }
    }
  }
}

TEST(PcxLine, RunCoding) {
  auto run = [](size_t n, uint8_t v) { return Bytes(n, v); };
  auto cat = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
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
    ASSERT_EQ(pos, n) << trial;
    ASSERT_EQ(decoded, line) << trial;
  }
}

TEST(PcxLine, WorstCaseFillsTwiceTheWidth) {
  for (size_t length : {size_t(1), size_t(2), size_t(6001), size_t(65535)}) {
    Bytes line(length);
    for (size_t i = 0; i < length; ++i) line[i] = uint8_t(192 + i % 2);
    Bytes coded(2 * length);
    EXPECT_EQ(encode_pcx_line(line.data(), length, coded.data()), 2 * length) << length;
  }
}

TEST(SavePicture, KindAndProgressLine) {
  struct Case {
    PictureKind kind;
    bool saving_line;
    uint8_t first_byte;
    const char* console;
  } cases[] = {
      {PictureKind::bmp, false, 'B', ""},
      {PictureKind::bmp, true, 'B', "Saving OUT.PIC        \r"},
      {PictureKind::pcx, false, 10, ""},
      {PictureKind::pcx, true, 10, "Saving OUT.PIC        \r"},
  };
  for (const Case& c : cases) {
    Written w = write_file(make_picture(4, 4), c.kind, c.saving_line);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.bytes.at(0), c.first_byte);
    EXPECT_EQ(w.console, c.console);
  }
}

TEST(PictureWrite, EveryWriteFaultIsReportedOnce) {
  // Small transfer buffers make most transfers reach the host; larger ones
  // make flushes reach it. Pictures of several batches of rows come last.
  struct Case {
    PictureKind kind;
    uint16_t width, height;
    size_t buffer_size;
  } cases[] = {
      {PictureKind::bmp, 5, 3, 16},      {PictureKind::bmp, 8, 8, 16},      {PictureKind::bmp, 0, 0, 16},
      {PictureKind::pcx, 5, 3, 16},      {PictureKind::pcx, 40, 9, 16},     {PictureKind::pcx, 0, 0, 16},
      {PictureKind::bmp, 5, 3, 100},     {PictureKind::pcx, 40, 9, 100},    {PictureKind::bmp, 1001, 600, 16},
      {PictureKind::pcx, 1001, 600, 16}, {PictureKind::bmp, 1024, 600, 16}, {PictureKind::pcx, 1001, 600, 40000},
  };
  for (const Case& c : cases) {
    const Picture p = make_picture(c.width, c.height);
    int clean_writes = 0;
    for (int k = 1;; ++k) {
      SCOPED_TRACE("kind " + std::to_string(int(c.kind)) + " " + std::to_string(c.width) + "x" +
                   std::to_string(c.height) + " buffer " + std::to_string(c.buffer_size) + " failing write " +
                   std::to_string(k));
      Fixture f;
      f.rt.buffer_size = c.buffer_size;
      f.fs.fail_write_at(k);
      File out(f.rt);
      ASSERT_TRUE(out.create("PIC.OUT"));
      bool ok = save_picture(f.rt, out, p, c.kind, false);
      if (f.fs.writes() < k) {
        // The output completed before the k-th write: nothing failed.
        EXPECT_TRUE(ok);
        EXPECT_EQ(f.console.text(), "");
        clean_writes = k - 1;
        break;
      }
      EXPECT_FALSE(ok);
      EXPECT_EQ(f.console.text(), "Error: Write fault file: PIC.OUT\n");
      EXPECT_EQ(io_failed(f.rt), 0) << "the fault was left pending";
    }
    EXPECT_GE(clean_writes, 1);
  }
}

TEST(PictureWrite, ShortPixelBlockIsWrittenAsColourZero) {
  for (PictureKind kind : {PictureKind::bmp, PictureKind::pcx}) {
    Picture p = make_picture(4, 2);
    p.pixels = {9, 9, 9};
    Picture full = p;
    full.pixels = {9, 9, 9, 0, 0, 0, 0, 0};
    Written w = write_file(p, kind);
    EXPECT_TRUE(w.ok);
    EXPECT_EQ(w.bytes, write_file(full, kind).bytes);
  }
}

}  // namespace
}  // namespace kit
