#include "formats/bm.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "formats/column_coding.h"
#include "support/column_codes.h"
#include "support/little_endian.h"
#include "support/memory_file_system.h"
#include "support/memory_run.h"
#include "support/write_faults.h"

namespace kit {
namespace {

using testing::put32;
using testing::u16;
using testing::u32;

using Bytes = std::vector<uint8_t>;

struct Fixture : testing::MemoryRun {
  int left_behind = 0;  // the fault read_back's input still held after the read

  // Writes a single texture to OUT.BM; the result and the file's bytes.
  bool write(const Picture& picture, const BmOptions& options) {
    File f(rt);
    EXPECT_TRUE(f.create("OUT.BM"));
    bool ok = write_bm(rt, options, picture, f);
    f.close();
    return ok;
  }
  Bytes file() const { return fs.get("OUT.BM") ? *fs.get("OUT.BM") : Bytes{}; }
};

TEST(Bm, OptionsFromSwitches) {
  struct Case {
    const char* switches;
    uint8_t compression;
    bool transparent;
  };
  const Case cases[] = {
      {"", 0, false},   {"T", 0, true},   {"1", 1, false},  {"2", 2, false},
      {"12", 2, false}, {"21T", 2, true}, {"XT1", 1, true}, {"BF", 0, false},
  };
  for (const auto& c : cases) {
    BmOptions o = BmOptions::from_switches(c.switches);
    EXPECT_EQ(o.compression, c.compression) << c.switches;
    EXPECT_EQ(o.transparent, c.transparent) << c.switches;
  }
}

TEST(Bm, HeightExponent) {
  const std::pair<uint16_t, uint8_t> cases[] = {{0, 255}, {1, 0},   {2, 1},   {3, 1},
                                                {64, 6},  {100, 6}, {128, 7}, {65535, 15}};
  for (auto [height, exponent] : cases) EXPECT_EQ(height_exponent(height), exponent) << height;
}

TEST(Bm, HeaderAndConsoleLine) {
  struct Case {
    uint16_t width, height;
    const char* switches;
    const char* line;
    uint8_t exponent;  // header byte 13
  };
  const Case cases[] = {
      {64, 64, "", "Writing OUT.BM: Uncompressed\n", 6},
      {64, 64, "T", "Writing OUT.BM: Transparent, Uncompressed\n", 6},
      {64, 100, "12", "Writing OUT.BM: Coding 2\n", 6},
      {3, 1, "T1", "Writing OUT.BM: Transparent, Coding 1\n", 0},
      {300, 0, "2", "Writing OUT.BM: Coding 2\n", 255},
  };
  for (const auto& c : cases) {
    Fixture fx;
    BmOptions options = BmOptions::from_switches(c.switches);
    Picture picture = testing::mixed_picture(c.width, c.height, 1);
    ASSERT_TRUE(fx.write(picture, options)) << c.switches;
    EXPECT_EQ(fx.console.text(), c.line);
    Bytes b = fx.file();
    ASSERT_GE(b.size(), 32u);
    const uint8_t magic[] = {0x42, 0x4D, 0x20, 0x1E};
    EXPECT_TRUE(std::equal(magic, magic + 4, b.begin()));
    EXPECT_EQ(u16(b, 4), c.width);
    EXPECT_EQ(u16(b, 6), c.height);
    EXPECT_EQ(u16(b, 8), c.width);
    EXPECT_EQ(u16(b, 10), c.height);
    EXPECT_EQ(b[12], options.transparent ? 0x3E : 0x36);
    EXPECT_EQ(b[13], c.exponent);
    EXPECT_EQ(u16(b, 14), options.compression);
    EXPECT_TRUE(std::all_of(b.begin() + 20, b.begin() + 32, [](uint8_t v) { return v == 0; }));
    const uint32_t data_size = u32(b, 16);
    if (options.compression == 0) {
      EXPECT_EQ(data_size, uint32_t(c.width) * c.height);
      EXPECT_EQ(b.size(), 32u + data_size);
    } else {
      EXPECT_EQ(b.size(), 32u + data_size + 4u * c.width);
    }
  }
  // The plain 64 x 64 texture of the examples, byte for byte in its header.
  Fixture fx;
  Picture picture;
  picture.resize(64, 64);
  ASSERT_TRUE(fx.write(picture, {}));
  const Bytes header = {0x42, 0x4D, 0x20, 0x1E, 64, 0, 64, 0, 64, 0, 64, 0, 0x36, 6, 0, 0,
                        0x00, 0x10, 0,    0,    0,  0, 0,  0, 0,  0, 0,  0, 0,    0, 0, 0};
  Bytes b = fx.file();
  ASSERT_EQ(b.size(), 32u + 4096);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 32), header);
}

// Decodes every column of a written texture back and compares it with the
// picture; checks the column table against the codes' lengths.
void expect_columns(const Bytes& b, const Picture& picture, uint8_t compression, const std::string& what) {
  const size_t w = picture.width, h = picture.height;
  const uint32_t data_size = u32(b, 16);
  ASSERT_EQ(b.size(), 32u + data_size + (compression ? 4 * w : 0)) << what;
  uint32_t next = 0;
  for (size_t x = 0; x < w; ++x) {
    Bytes column = testing::column_of(picture, x);
    if (compression == 0) {
      EXPECT_EQ(Bytes(b.begin() + 32 + x * h, b.begin() + 32 + (x + 1) * h), column) << what << " x=" << x;
      continue;
    }
    const uint32_t start = u32(b, 32 + data_size + 4 * x);
    ASSERT_EQ(start, next) << what << " table entry " << x;
    const uint32_t end = x + 1 < w ? u32(b, 32 + data_size + 4 * (x + 1)) : data_size;
    ASSERT_LE(start, end);
    ASSERT_LE(end, data_size);
    const uint8_t* code = b.data() + 32 + start;
    auto back =
        compression == 1 ? testing::decode_run_codes(code, end - start) : testing::decode_skip_codes(code, end - start);
    ASSERT_TRUE(back) << what << " x=" << x;
    EXPECT_EQ(*back, column) << what << " x=" << x;
    // The codes of column x end where those of column x + 1 begin: entry 0
    // is 0, and the table leaves no gap and no overlap.
    next = end;
  }
  if (compression) {
    EXPECT_EQ(next, data_size) << what;
  }
}

TEST(Bm, ColumnsComeBackFromEveryCompression) {
  struct Size {
    uint16_t width, height;
  };
  // Bands of columns are taken 64 at a time: widths around that, a column of
  // one pixel, no rows at all, and columns taller than the old 6000 limit.
  const Size sizes[] = {{1, 1}, {1, 300}, {63, 17}, {64, 5}, {130, 40}, {5, 0}, {0, 5}, {3, 6001}, {6000, 2}};
  for (uint8_t compression : {0, 1, 2}) {
    for (auto [w, h] : sizes) {
      Fixture fx;
      Picture picture = testing::mixed_picture(w, h, w * 7 + h);
      BmOptions options;
      options.compression = compression;
      ASSERT_TRUE(fx.write(picture, options));
      expect_columns(fx.file(), picture, compression,
                     std::to_string(w) + "x" + std::to_string(h) + " /" + std::to_string(compression));
    }
  }
}

TEST(Bm, CompressedWidthLimit) {
  struct Case {
    uint16_t width;
    uint8_t compression;
    bool ok;
  };
  const Case cases[] = {{6001, 1, false}, {6001, 2, false}, {6000, 2, true}, {6001, 0, true}, {65535, 0, true}};
  for (const auto& c : cases) {
    Fixture fx;
    Picture picture = testing::mixed_picture(c.width, 2, 3);
    BmOptions options;
    options.compression = c.compression;
    EXPECT_EQ(fx.write(picture, options), c.ok) << c.width;
    const std::string message = "Error: width>6000 - can't write compressed BM file: OUT.BM\n";
    EXPECT_EQ(fx.console.text().find(message) != std::string::npos, !c.ok) << fx.console.text();
  }
}

TEST(Bm, EveryWriteFaultIsReported) {
  // Short columns go through the file's buffer; tall bands bypass it.
  for (auto [compression, w, h] :
       {std::tuple{0, 300, 1}, {1, 300, 1}, {2, 300, 1}, {0, 150, 37}, {1, 150, 37}, {2, 150, 37}}) {
    Picture picture = testing::mixed_picture(uint16_t(w), uint16_t(h), 5);
    BmOptions options;
    options.compression = uint8_t(compression);
    options.transparent = true;
    Fixture reference;
    ASSERT_TRUE(reference.write(picture, options));

    const int mode = compression;
    const int faults = testing::every_write_fails([&](int k) {
      Fixture fx;
      fx.rt.buffer_size = 100;
      fx.fs.fail_write_at(k);
      bool ok = fx.write(picture, options);
      if (fx.fs.writes() < k) {
        // The fault was never reached: the output is complete and the same
        // whatever the buffer size.
        EXPECT_TRUE(ok);
        EXPECT_EQ(fx.file(), reference.file());
        return false;
      }
      EXPECT_FALSE(ok) << "k=" << k;
      const std::string& text = fx.console.text();
      const std::string fault = "Error: Write fault file: OUT.BM\n";
      if (text.size() < fault.size()) {
        ADD_FAILURE() << "k=" << k << " /" << mode << ": " << text;
        return true;
      }
      EXPECT_EQ(text.substr(text.size() - fault.size()), fault) << "k=" << k << " /" << mode;
      return true;
    });
    EXPECT_GT(faults, 2) << "the small buffer should make several writes";
  }
}

// ---------------------------------------------------------------- reading

// Reads IN.BM as the extractor does: the header, then the picture.
bool read_back(Fixture& fx, const Bytes& bytes, Picture& picture) {
  fx.fs.put("IN.BM", bytes);
  File in(fx.rt);
  EXPECT_TRUE(in.open_read("IN.BM"));
  uint8_t head[kBmHeaderSize] = {};
  (void)read_block(in, head, kBmHeaderSize);
  const bool ok = read_bm_picture(fx.rt, in, BmHeader::parse(head + 4), picture, false);
  fx.left_behind = io_failed(in);
  return ok;
}

TEST(BmRead, EveryCompressionComesBack) {
  // Around the 64-column bands, one pixel wide, no rows, taller than 6000.
  const std::pair<uint16_t, uint16_t> sizes[] = {{1, 1}, {1, 300}, {63, 17}, {130, 40}, {5, 0}, {0, 5}, {3, 7000}};
  for (uint8_t compression : {0, 1, 2}) {
    for (auto [w, h] : sizes) {
      Fixture fx;
      Picture picture = testing::mixed_picture(w, h, w * 5 + h);
      BmOptions options;
      options.compression = compression;
      options.transparent = true;
      ASSERT_TRUE(fx.write(picture, options));
      const BmHeader header = BmHeader::parse(fx.file().data() + 4);
      EXPECT_EQ(header.compression, compression);
      EXPECT_TRUE(header.transparent());
      EXPECT_FALSE(header.is_multiple()) << "a texture one pixel wide is no multiple BM";
      Picture back;
      back.pixels.assign(10, 0xAB);  // storage left from an earlier picture
      ASSERT_TRUE(read_back(fx, fx.file(), back)) << fx.console.text();
      EXPECT_EQ(back.width, w);
      EXPECT_EQ(back.height, h);
      back.pixels.resize(size_t(w) * h);
      EXPECT_EQ(back.pixels, picture.pixels) << w << "x" << h << " /" << int(compression);
      EXPECT_EQ(fx.console.text().find("Warning"), std::string::npos);
    }
  }
}

// A 2 x 3 texture whose columns are coded by hand.
Bytes hand_coded(uint16_t compression, const Bytes& column0, const Bytes& column1) {
  // Sized whole at once: header, the two columns, the column table.
  const uint32_t data_size = uint32_t(column0.size() + column1.size());
  Bytes b(32 + data_size + 8, 0);
  std::copy(kBmMagic.begin(), kBmMagic.end(), b.begin());
  b[4] = 2;
  b[6] = 3;
  b[14] = uint8_t(compression);
  std::copy(column0.begin(), column0.end(), b.begin() + 32);
  std::copy(column1.begin(), column1.end(), b.begin() + 32 + std::ptrdiff_t(column0.size()));
  put32(b, 16, data_size);
  put32(b, 32 + data_size, 0);
  put32(b, 32 + data_size + 4, uint32_t(column0.size()));
  return b;
}

TEST(BmRead, ColumnsOfAnotherLengthAreWarnedAboutAndKept) {
  struct Case {
    const char* name;
    uint16_t compression;
    Bytes column1;
    Bytes pixels;  // row by row, bottom row first
    int warnings;
  };
  const Case cases[] = {
      {"exact", 1, {0x83, 9}, {5, 9, 5, 9, 5, 9}, 0},
      {"short", 1, {0x01, 9}, {5, 9, 5, 0, 5, 0}, 1},
      {"long", 1, {0x86, 9}, {5, 9, 5, 9, 5, 9}, 1},
      {"ended by 0xFF", 1, {0x81, 9, 0xFF, 0x82, 9}, {5, 9, 5, 0, 5, 0}, 1},
      {"skips", 2, {0x82, 0x01, 9}, {5, 0, 5, 0, 5, 9}, 0},
      {"skips too far", 2, {0x82, 0x02, 9, 9}, {5, 0, 5, 0, 5, 9}, 1},
  };
  for (const Case& c : cases) {
    Fixture fx;
    const Bytes column0 = c.compression == 1 ? Bytes{0x83, 5} : Bytes{0x03, 5, 5, 5};
    Picture picture;
    ASSERT_TRUE(read_back(fx, hand_coded(c.compression, column0, c.column1), picture)) << c.name;
    EXPECT_EQ(picture.pixels, c.pixels) << c.name;
    std::string warnings;
    for (int i = 0; i < c.warnings; ++i) warnings += "Warning: collumn length mismatch IN.BM\n";
    EXPECT_EQ(fx.console.text(), warnings) << c.name;
  }
}

TEST(BmRead, DamagedFilesFailWithOneMessage) {
  Fixture reference;
  BmOptions coded;
  coded.compression = 2;
  ASSERT_TRUE(reference.write(testing::mixed_picture(4, 3, 9), coded));
  const Bytes good = reference.file();
  const uint32_t data_size = u32(good, 16);
  const size_t table = 32 + data_size;

  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* message;
    uint64_t picture_memory = uint64_t(1) << 40;
  };
  const Case cases[] = {
      {"a column past the end", [&](Bytes& b) { put32(b, table + 8, 100000); }, "Bad column table"},
      {"a column ending before it starts", [&](Bytes& b) { put32(b, table + 8, u32(b, table + 12) + 1); },
       "Bad column table"},
      {"the last column past the data", [&](Bytes& b) { put32(b, 16, 0xFFFFFFF0); }, "Bad column table"},
      {"the table past the end", [&](Bytes& b) { b.resize(b.size() - 2); }, "Bad column table"},
      {"unknown compression", [](Bytes& b) { b[14] = 3; }, "Unknown compression method"},
      {"a huge coded picture in a small file", [](Bytes& b) { b[4] = b[5] = b[6] = b[7] = 0xFF; },
       "Picture larger than its data"},
      {"a huge plain picture in a small file",
       [](Bytes& b) {
         b[4] = b[5] = b[6] = b[7] = 0xFF;
         b[14] = 0;
       },
       "Read fault"},
      {"plain columns cut short", [](Bytes& b) { b[14] = 0, b.resize(32 + 11); }, "Read fault"},
      {"no memory for the picture", [](Bytes&) {}, "Low memory: 0 Kb needed", 11},
  };
  for (const Case& c : cases) {
    Fixture fx;
    fx.rt.picture_memory = c.picture_memory;
    Bytes bytes = good;
    c.damage(bytes);
    Picture picture;
    EXPECT_FALSE(read_back(fx, bytes, picture)) << c.name;
    EXPECT_EQ(fx.console.text(), "Error: " + std::string(c.message) + " file: IN.BM\n") << c.name;
    EXPECT_LE(picture.pixels.size(), 127 * bytes.size()) << c.name << ": room made for more than the file can hold";
    EXPECT_EQ(fx.left_behind, 0) << c.name << ": a fault left behind";
  }
}

TEST(BmRead, ReadFaultsAreReported) {
  for (uint8_t compression : {0, 1, 2}) {
    Fixture fx;
    BmOptions options;
    options.compression = compression;
    ASSERT_TRUE(fx.write(testing::mixed_picture(70, 20, 2), options));
    fx.fs.cut_reads("IN.BM", 600);
    fx.rt.buffer_size = 64;
    Picture picture;
    EXPECT_FALSE(read_back(fx, fx.file(), picture));
    EXPECT_NE(fx.console.text().find("Error: Read fault file: IN.BM\n"), std::string::npos) << fx.console.text();
    EXPECT_EQ(fx.left_behind, 0);
  }
}

}  // namespace
}  // namespace kit
