#include "formats/fme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/column_codes.h"
#include "support/little_endian.h"
#include "support/memory_file_system.h"
#include "support/memory_run.h"
#include "support/write_faults.h"

namespace kit {
namespace {

using testing::put32;
using testing::u32;

using Bytes = std::vector<uint8_t>;

struct Fixture : testing::MemoryRun {
  int left_behind = 0;  // the fault read_back's input still held after the read

  bool write(const Picture& picture, const FmeOptions& options) {
    File f(rt);
    EXPECT_TRUE(f.create("OUT.FME"));
    bool ok = write_fme(rt, f, picture, options);
    f.close();
    return ok;
  }
  Bytes file() const { return fs.get("OUT.FME") ? *fs.get("OUT.FME") : Bytes{}; }
};

FmeOptions options_for(const Picture& picture, bool compressed) {
  FmeOptions o = FmeOptions::from_switches(compressed ? "" : "U");
  o.x_shift = default_x_shift(picture.width);
  o.y_shift = default_y_shift(picture.height);
  return o;
}

TEST(Fme, OptionsAndDefaultShifts) {
  EXPECT_EQ(FmeOptions::from_switches("").compressed, 1);
  EXPECT_EQ(FmeOptions::from_switches("LUS").compressed, 0);
  EXPECT_EQ(FmeOptions::from_switches("U").flip, 0u);
  const std::tuple<uint16_t, int32_t, int32_t> cases[] = {
      {32, -16, -32}, {33, -16, -33}, {1, 0, -1}, {0, 0, 0}, {65535, -32767, -65535}};
  for (auto [size, x, y] : cases) {
    EXPECT_EQ(default_x_shift(size), x) << size;
    EXPECT_EQ(default_y_shift(size), y) << size;
  }
}

TEST(Fme, PlainFrameBytes) {
  Fixture fx;
  Picture picture = testing::mixed_picture(32, 48, 2);
  ASSERT_TRUE(fx.write(picture, options_for(picture, false)));
  EXPECT_EQ(fx.console.text(), "Writing OUT.FME: Uncompressed\n");
  Bytes b = fx.file();
  ASSERT_EQ(b.size(), 56u + 1536);
  const Bytes head = {
      0xF0, 0xFF, 0xFF, 0xFF, 0xD0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 32, 0, 0, 0,  // -16, -48, flip, cell at 32
      0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0,  0, 0, 0,  //
      32,   0,    0,    0,    48,   0,    0,    0,    0, 0, 0, 0,               // width, height, plain
      0x00, 0x06, 0,    0,    0,    0,    0,    0,    0, 0, 0, 0,               // cell size 1536
  };
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 56), head);
  for (size_t x = 0; x < 32; ++x) {
    EXPECT_EQ(Bytes(b.begin() + 56 + x * 48, b.begin() + 56 + (x + 1) * 48), testing::column_of(picture, x)) << x;
  }
  FrameHeader frame = FrameHeader::parse(b.data());
  EXPECT_EQ(frame.x_shift, -16);
  EXPECT_EQ(frame.y_shift, -48);
  CellHeader cell = CellHeader::parse(b.data() + 32);
  EXPECT_EQ(cell.data_size, 1536u);
}

TEST(Fme, CodedCellTableAndColumns) {
  struct Size {
    uint16_t width, height;
  };
  const Size sizes[] = {{32, 48}, {1, 64}, {100, 3}, {3, 7000}, {0, 4}, {4, 0}};
  for (auto [w, h] : sizes) {
    const std::string what = std::to_string(w) + "x" + std::to_string(h);
    Fixture fx;
    Picture picture = testing::mixed_picture(w, h, w + h);
    FmeOptions options = options_for(picture, true);
    options.x_shift = 10;
    options.y_shift = -20;
    ASSERT_TRUE(fx.write(picture, options)) << what;
    EXPECT_EQ(fx.console.text(), "Writing OUT.FME: Compressed\n");
    Bytes b = fx.file();
    ASSERT_GE(b.size(), 56u + 4 * w) << what;
    FrameHeader frame = FrameHeader::parse(b.data());
    EXPECT_EQ(frame.x_shift, 10);
    EXPECT_EQ(frame.y_shift, -20);
    EXPECT_EQ(frame.cell_offset, 32u);
    CellHeader cell = CellHeader::parse(b.data() + 32);
    EXPECT_EQ(cell.width, w);
    EXPECT_EQ(cell.height, h);
    EXPECT_EQ(cell.compressed, 1u);
    EXPECT_EQ(cell.data_size, b.size() - 32) << what;
    EXPECT_TRUE(std::all_of(b.begin() + 16, b.begin() + 32, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(b.begin() + 48, b.begin() + 56, [](uint8_t v) { return v == 0; }));
    uint32_t next = 24 + 4 * w;  // entry 0: just after the table
    for (size_t x = 0; x < w; ++x) {
      const uint32_t start = u32(b, 56 + 4 * x);
      ASSERT_EQ(start, next) << what << " x=" << x;
      const uint32_t end = x + 1 < w ? u32(b, 56 + 4 * (x + 1)) : cell.data_size;
      ASSERT_LE(start, end);
      ASSERT_LE(32 + end, b.size());
      auto back = testing::decode_skip_codes(b.data() + 32 + start, end - start);
      ASSERT_TRUE(back) << what << " x=" << x;
      EXPECT_EQ(*back, testing::column_of(picture, x)) << what << " x=" << x;
      next = end;
    }
  }
}

TEST(Fme, ZeroColumnIsOneSkipCode) {
  Fixture fx;
  Picture picture;
  picture.resize(1, 64);
  ASSERT_TRUE(fx.write(picture, options_for(picture, true)));
  Bytes b = fx.file();
  ASSERT_EQ(b.size(), 56u + 4 + 1);
  EXPECT_EQ(u32(b, 56), 28u);
  EXPECT_EQ(b[60], 0xC0);
  EXPECT_EQ(u32(b, 44), 29u);
}

TEST(Fme, EveryWriteFaultIsReported) {
  for (auto [compressed, w, h] : {std::tuple{false, 300, 1}, {true, 300, 1}, {false, 90, 50}, {true, 90, 50}}) {
    Picture picture = testing::mixed_picture(uint16_t(w), uint16_t(h), 9);
    FmeOptions options = options_for(picture, compressed);
    Fixture reference;
    ASSERT_TRUE(reference.write(picture, options));
    const int faults = testing::every_write_fails([&](int k) {
      Fixture fx;
      fx.rt.buffer_size = 100;
      fx.fs.fail_write_at(k);
      bool ok = fx.write(picture, options);
      if (fx.fs.writes() < k) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(fx.file(), reference.file());
        return false;
      }
      EXPECT_FALSE(ok) << "k=" << k;
      const std::string& text = fx.console.text();
      const std::string fault = "Error: Write fault file: OUT.FME\n";
      if (text.size() < fault.size()) {
        ADD_FAILURE() << "k=" << k << ": " << text;
        return true;
      }
      EXPECT_EQ(text.substr(text.size() - fault.size()), fault) << "k=" << k;
      return true;
    });
    EXPECT_GT(faults, 2);
  }
}

// A WAX file puts cells wherever it likes: every position in a cell counts
// from the cell's own header.
TEST(Fme, CellAtAnyPositionCountsFromItsHeader) {
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt(console, fs);
  Picture picture = testing::mixed_picture(10, 30, 4);
  File f(rt);
  ASSERT_TRUE(f.create("CELLS.BIN"));
  const Bytes lead(100, 0xAA);
  write_block(f, lead.data(), lead.size());
  ASSERT_TRUE(write_cell(rt, f, picture, 1));
  const uint64_t end = f.tell();
  ASSERT_TRUE(write_cell(rt, f, picture, 0));
  EXPECT_EQ(f.tell(), end + 24 + 300);
  EXPECT_EQ(io_failed(f), 0);
  f.close();
  const Bytes& b = *fs.get("CELLS.BIN");
  EXPECT_EQ(u32(b, 100 + 12), end - 100);
  EXPECT_EQ(u32(b, 100 + 24), 24u + 40);
  auto back = testing::decode_skip_codes(b.data() + 100 + 64, u32(b, 100 + 28) - 64);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, testing::column_of(picture, 0));
  EXPECT_EQ(u32(b, end + 12), 300u);
  EXPECT_EQ(console.text(), "");
}

// ---------------------------------------------------------------- reading

bool read_back(Fixture& fx, const Bytes& bytes, Picture& picture, FmeOptions& options) {
  fx.fs.put("IN.FME", bytes);
  File in(fx.rt);
  EXPECT_TRUE(in.open_read("IN.FME"));
  const bool ok = read_fme(fx.rt, in, picture, options);
  fx.left_behind = io_failed(in);
  return ok;
}

TEST(FmeRead, FramesComeBackWithTheirShifts) {
  const std::pair<uint16_t, uint16_t> sizes[] = {{1, 1}, {33, 48}, {130, 7}, {4, 0}, {2, 7000}};
  for (bool compressed : {true, false}) {
    for (auto [w, h] : sizes) {
      Fixture fx;
      Picture picture = testing::mixed_picture(w, h, w + 3 * h);
      FmeOptions options = options_for(picture, compressed);
      options.x_shift = -100000;
      options.y_shift = 7;
      ASSERT_TRUE(fx.write(picture, options));
      Picture back;
      FmeOptions read;
      ASSERT_TRUE(read_back(fx, fx.file(), back, read)) << fx.console.text();
      EXPECT_EQ(back.width, w);
      EXPECT_EQ(back.height, h);
      EXPECT_EQ(back.pixels, picture.pixels) << w << "x" << h;
      EXPECT_EQ(read.compressed, compressed ? 1 : 0);
      EXPECT_EQ(read.x_shift, -100000);
      EXPECT_EQ(read.y_shift, 7);
      EXPECT_EQ(fx.console.text().find("Writing"), 0u);
      EXPECT_EQ(fx.console.text().find("Warning"), std::string::npos);
    }
  }
}

TEST(FmeRead, OnlyACompressedFieldOf1MeansCodedColumns) {
  // Any other non-zero value is read as plain columns but kept as compressed.
  Fixture fx;
  Picture picture = testing::mixed_picture(3, 4, 1);
  ASSERT_TRUE(fx.write(picture, options_for(picture, false)));
  Bytes bytes = fx.file();
  put32(bytes, 40, 2);
  Picture back;
  FmeOptions read;
  ASSERT_TRUE(read_back(fx, bytes, back, read));
  EXPECT_EQ(back.pixels, picture.pixels);
  EXPECT_EQ(read.compressed, 1);
}

TEST(FmeRead, DamagedFilesFailWithOneMessage) {
  Fixture reference;
  Picture picture = testing::mixed_picture(4, 3, 6);
  ASSERT_TRUE(reference.write(picture, options_for(picture, true)));
  const Bytes good = reference.file();
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"no frame header", [](Bytes& b) { b.resize(20); }, "Read fault"},
      {"the cell header past the end", [](Bytes& b) { put32(b, 12, 5000); }, "Read fault"},
      {"a column past the end", [](Bytes& b) { put32(b, 32 + 24 + 8, 0x7FFFFFFF); }, "Bad column table"},
      {"the last column past the end", [](Bytes& b) { put32(b, 44, 100000); }, "Bad column table"},
      {"columns out of order", [](Bytes& b) { put32(b, 32 + 24 + 4, u32(b, 32 + 24 + 8) + 1); }, "Bad column table"},
      {"the table past the end", [](Bytes& b) { put32(b, 32, 1000); }, "Bad column table"},
      {"a huge coded cell", [](Bytes& b) { put32(b, 32, 0xFFFF), put32(b, 36, 0xFFFF); },
       "Picture larger than its data"},
      {"a huge plain cell", [](Bytes& b) { put32(b, 32, 0xFFFF), put32(b, 36, 0xFFFF), put32(b, 40, 0); },
       "Read fault"},
  };
  for (const Case& c : cases) {
    Fixture fx;
    fx.rt.picture_memory = uint64_t(1) << 40;
    Bytes bytes = good;
    c.damage(bytes);
    Picture back;
    FmeOptions read;
    EXPECT_FALSE(read_back(fx, bytes, back, read)) << c.name;
    EXPECT_EQ(fx.console.text(), "Error: " + std::string(c.message) + " file: IN.FME\n") << c.name;
    EXPECT_LE(back.pixels.size(), 127 * bytes.size()) << c.name << ": room made for more than the file can hold";
    EXPECT_EQ(fx.left_behind, 0) << c.name;
  }
}

}  // namespace
}  // namespace kit
