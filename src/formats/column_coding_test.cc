#include "formats/column_coding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/column_codes.h"
#include "support/memory_file_system.h"

namespace kit {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeat(size_t n, uint8_t v) { return Bytes(n, v); }

Bytes distinct(size_t n) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), uint8_t(1));  // 1, 2, ...: no zero and no run below 255
  return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

enum class Coding { kRuns, kSkips };

Bytes encode(Coding coding, const Bytes& column) {
  Bytes out(max_coded_length(column.size()));  // exact size: an overrun is a sanitizer error
  size_t n = coding == Coding::kRuns ? encode_runs(column.data(), column.size(), out.data())
                                     : encode_skips(column.data(), column.size(), out.data());
  EXPECT_LE(n, out.size());
  out.resize(n);
  return out;
}

TEST(Columns, CodingExamples) {
  const uint8_t A = 'A', B = 'B', v = 9;
  struct Case {
    const char* name;
    Coding coding;
    Bytes column;
    Bytes code;
  };
  const Case cases[] = {
      {"runs: empty", Coding::kRuns, {}, {}},
      {"runs: AAAB", Coding::kRuns, {A, A, A, B}, {0x83, A, 0x01, B}},
      {"runs: WXYZ", Coding::kRuns, {'W', 'X', 'Y', 'Z'}, {0x04, 'W', 'X', 'Y', 'Z'}},
      {"runs: two equal stay literal", Coding::kRuns, {A, A}, {0x02, A, A}},
      {"runs: BAAA", Coding::kRuns, {B, A, A, A}, {0x01, B, 0x83, A}},
      {"runs: 127 distinct", Coding::kRuns, distinct(127), cat({{0x7F}, distinct(127), {0x00}})},
      {"runs: 128 distinct", Coding::kRuns, distinct(128), cat({{0x7F}, distinct(127), {0x01, 128}})},
      {"runs: 126 equal", Coding::kRuns, repeat(126, v), {0xFE, v, 0x80, v}},
      {"runs: 127 equal", Coding::kRuns, repeat(127, v), {0xFE, v, 0x81, v}},
      {"runs: 300 equal", Coding::kRuns, repeat(300, v), {0xFE, v, 0xFE, v, 0xB0, v}},
      {"runs: zeros are runs too", Coding::kRuns, repeat(3, 0), {0x83, 0}},
      {"skips: empty", Coding::kSkips, {}, {}},
      {"skips: 5 0 0 0 7", Coding::kSkips, {5, 0, 0, 0, 7}, {0x01, 5, 0x83, 0x01, 7}},
      {"skips: 0 0", Coding::kSkips, {0, 0}, {0x82}},
      {"skips: lone 0", Coding::kSkips, {0}, {0x01, 0}},
      {"skips: lone 0 inside", Coding::kSkips, {4, 0, 4}, {0x03, 4, 0, 4}},
      {"skips: trailing lone 0", Coding::kSkips, {0, 0, 4, 0}, {0x82, 0x02, 4, 0}},
      {"skips: 127 non-zero", Coding::kSkips, distinct(127), cat({{0x7F}, distinct(127)})},
      {"skips: 128 non-zero", Coding::kSkips, distinct(128), cat({{0x7F}, distinct(127), {0x01, 128}})},
      {"skips: 64 zeros", Coding::kSkips, repeat(64, 0), {0xC0}},
      {"skips: 127 zeros", Coding::kSkips, repeat(127, 0), {0xFF}},
      {"skips: 300 zeros", Coding::kSkips, repeat(300, 0), {0xFF, 0xFF, 0xAE}},
      {"skips: other runs stay literal", Coding::kSkips, repeat(4, v), {0x04, v, v, v, v}},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(c.coding, c.column), c.code) << c.name;
}

TEST(Columns, CodesDecodeToTheColumnWithinTheBound) {
  std::mt19937 rng(7);
  const size_t lengths[] = {0, 1, 2, 3, 126, 127, 128, 252, 253, 254, 255, 300, 6000, 6001, 65535};
  for (size_t n : lengths) {
    const Bytes columns[] = {testing::mixed_bytes(n, rng), repeat(n, 0), repeat(n, 200), distinct(n)};
    for (const auto& column : columns) {
      Bytes runs = encode(Coding::kRuns, column);
      auto back = testing::decode_run_codes(runs.data(), runs.size());
      ASSERT_TRUE(back) << "runs, n=" << n;
      EXPECT_EQ(*back, column) << "runs, n=" << n;

      Bytes skips = encode(Coding::kSkips, column);
      back = testing::decode_skip_codes(skips.data(), skips.size());
      ASSERT_TRUE(back) << "skips, n=" << n;
      EXPECT_EQ(*back, column) << "skips, n=" << n;
    }
  }
  // Noise with no two equal neighbours is the longest case of both codings.
  Bytes worst(1000);
  for (size_t i = 0; i < worst.size(); ++i) worst[i] = uint8_t(1 + i % 2);
  EXPECT_EQ(encode(Coding::kRuns, worst).size(), 1000u + 1000 / 127 + 1);
  EXPECT_EQ(encode(Coding::kSkips, worst).size(), 1000u + 1000 / 127 + 1);
}

Bytes decode(Coding coding, const Bytes& code, size_t capacity, size_t& result) {
  Bytes column(capacity, 0);  // exact size: a write past the capacity is a sanitizer error
  result = coding == Coding::kRuns ? decode_runs(code.data(), code.size(), column.data(), capacity)
                                   : decode_skips(code.data(), code.size(), column.data(), capacity);
  return column;
}

TEST(ColumnDecoders, DecodeWithinTheColumnWhateverTheCodesSay) {
  const size_t overrun = kColumnOverrun;
  struct Case {
    const char* name;
    Coding coding;
    Bytes code;
    size_t capacity;
    Bytes column;  // the whole column buffer afterwards
    size_t result;
  };
  const Case cases[] = {
      {"runs: literal and run", Coding::kRuns, {0x01, 5, 0x83, 7}, 4, {5, 7, 7, 7}, 4},
      {"runs: 0xFF ends the column", Coding::kRuns, {0x82, 4, 0xFF, 0x01, 9}, 4, {4, 4, 0, 0}, 2},
      {"runs: ends early", Coding::kRuns, {0x02, 1, 2}, 4, {1, 2, 0, 0}, 2},
      {"runs: empty codes after a full column", Coding::kRuns, {0x83, 6, 0x00, 0x80, 6}, 3, {6, 6, 6}, 3},
      {"runs: a run past the column", Coding::kRuns, {0x01, 1, 0x85, 3}, 4, {1, 3, 3, 3}, overrun},
      {"runs: literal past the column", Coding::kRuns, {0x05, 1, 2, 3, 4, 5}, 3, {1, 2, 3}, overrun},
      {"runs: literal cut by the end", Coding::kRuns, {0x04, 8, 9}, 4, {8, 9, 0, 0}, 2},
      {"runs: run without its value", Coding::kRuns, {0x01, 8, 0x85}, 4, {8, 0, 0, 0}, 1},
      {"runs: nothing", Coding::kRuns, {}, 2, {0, 0}, 0},
      {"skips: literal, skip, literal", Coding::kSkips, {0x01, 5, 0x82, 0x01, 7}, 4, {5, 0, 0, 7}, 4},
      {"skips: 0xFF is a skip of 127", Coding::kSkips, {0xFF}, 127, Bytes(127, 0), 127},
      {"skips: a skip past the column", Coding::kSkips, {0x01, 5, 0x84}, 4, {5, 0, 0, 0}, overrun},
      {"skips: literal past the column", Coding::kSkips, {0x03, 1, 2, 3}, 2, {1, 2}, overrun},
      {"skips: empty codes", Coding::kSkips, {0x00, 0x80, 0x01, 4}, 1, {4}, 1},
      {"skips: literal cut by the end", Coding::kSkips, {0x7F, 1}, 4, {1, 0, 0, 0}, 1},
      {"skips: no room at all", Coding::kSkips, {0x01, 1}, 0, {}, overrun},
  };
  for (const Case& c : cases) {
    size_t result = 0;
    Bytes column = decode(c.coding, c.code, c.capacity, result);
    EXPECT_EQ(column, c.column) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST(ColumnDecoders, EveryEncodedColumnComesBack) {
  std::mt19937 rng(11);
  // 127 and 126 make the run coding's empty tail codes.
  for (size_t n : {size_t(0), size_t(1), size_t(126), size_t(127), size_t(254), size_t(700), size_t(7000)}) {
    const Bytes columns[] = {testing::mixed_bytes(n, rng), repeat(n, 0), repeat(n, 200), distinct(n)};
    for (const Bytes& column : columns) {
      for (Coding coding : {Coding::kRuns, Coding::kSkips}) {
        size_t result = 0;
        Bytes back = decode(coding, encode(coding, column), n, result);
        EXPECT_EQ(result, n);
        EXPECT_EQ(back, column) << "n=" << n;
      }
    }
  }
}

// Pictures of the given size whose pixel storage begins at different
// offsets from a cache line: one for each offset the allocator gave.
std::vector<Picture> pictures_at_every_alignment(uint16_t width, uint16_t height) {
  const size_t n = size_t(width) * height;
  std::vector<Picture> found;
  std::vector<PixelStore> kept;  // held, so that the next block lies elsewhere
  bool seen[64] = {};
  for (int tries = 0; tries < 4096 && found.size() < 4; ++tries) {
    PixelStore storage;
    storage.reserve(n + size_t(tries % 7));
    const size_t offset = reinterpret_cast<uintptr_t>(storage.data()) % 64;
    if (seen[offset]) {
      kept.push_back(std::move(storage));
      continue;
    }
    seen[offset] = true;
    Picture picture;
    picture.pixels = std::move(storage);
    picture.resize(width, height);  // within the capacity: the storage stays where it is
    found.push_back(std::move(picture));
  }
  return found;
}

TEST(Columns, ReaderBandsCoverTheWidthAndFollowThePictureAlone) {
  for (auto [w, h] : {std::pair{5, 0}, {1, 1}, {200, 3}, {64, 64}, {300, 2}}) {
    std::vector<size_t> first_bands;
    for (const Picture& picture : pictures_at_every_alignment(uint16_t(w), uint16_t(h))) {
      std::vector<size_t> bands;
      size_t x0 = 0;
      while (x0 < size_t(w)) {
        const size_t count = put_band_at(picture, x0);
        ASSERT_GE(count, 1u) << w << "x" << h << " at " << x0;
        ASSERT_LE(count, kColumnBand);
        x0 += count;
        if (x0 < size_t(w)) {
          EXPECT_EQ(x0 % kColumnBand, 0u) << w << "x" << h;
        }
        bands.push_back(count);
      }
      EXPECT_EQ(x0, size_t(w));
      EXPECT_EQ(put_band_at(picture, x0), 0u);
      if (first_bands.empty()) first_bands = bands;
      EXPECT_EQ(bands, first_bands) << w << "x" << h << ": bands that depend on where the pixels lie";
    }
  }
}

// A file cut short in the middle of its columns: what the reader says, and
// the columns it decodes, are the same wherever the picture's storage lies.
TEST(Columns, ACutShortFileSaysTheSameWhereverThePixelsLie) {
  constexpr uint16_t kWidth = 100, kHeight = 4;
  // Each column codes one pixel of its four (a length mismatch each); the
  // table comes first, the codes after it.
  Bytes file(4 * kWidth);
  for (uint32_t x = 0; x < kWidth; ++x) {
    const uint32_t offset = 2 * x;
    for (int k = 0; k < 4; ++k) file[4 * x + k] = uint8_t(offset >> (8 * k));
    file.push_back(0x01);
    file.push_back(uint8_t(x + 1));
  }
  const uint64_t base = 4 * kWidth;
  const uint64_t last_end = 2 * kWidth;
  const size_t whole_columns = 10;  // the cut falls inside column 10

  // Some allocators (the address sanitizer's) give one alignment only; the
  // exact text below still tells a band edge from the cut column.
  const std::vector<Picture> pictures = pictures_at_every_alignment(kWidth, kHeight);
  ASSERT_FALSE(pictures.empty());
  for (Picture picture : pictures) {
    const size_t offset = reinterpret_cast<uintptr_t>(picture.pixels.data()) % 64;
    std::fill(picture.pixels.begin(), picture.pixels.end(), uint8_t{0xEE});
    StringConsole console;
    MemoryFileSystem fs;
    fs.put("CUT.BM", file);
    fs.cut_reads("CUT.BM", base + 2 * whole_columns + 1);
    RunContext rt(console, fs);
    rt.buffer_size = 16;
    File f(rt);
    ASSERT_TRUE(f.open_read("CUT.BM"));
    EXPECT_TRUE(read_coded_columns(rt, f, picture, base, 0, last_end, ColumnCoding::skips));
    EXPECT_NE(io_failed(f), 0) << "the short read is left for the caller";

    std::string expected;
    for (size_t x = 0; x <= whole_columns; ++x) expected += "Warning: collumn length mismatch CUT.BM\n";
    EXPECT_EQ(console.text(), expected) << "storage " << offset << " bytes into a cache line";
    // The bottom row holds the one decoded pixel of each whole column; the
    // cut column and the rest of its band are cleared.
    for (size_t x = 0; x < kColumnBand; ++x) {
      EXPECT_EQ(picture.at(x, 0), x < whole_columns ? uint8_t(x + 1) : 0) << "column " << x << ", storage " << offset;
    }
  }
}

}  // namespace
}  // namespace kit
