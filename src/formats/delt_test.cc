/*
 * Checks the DELT coder at three levels: run coding of one strip, the records of one row, and
 * whole files written by write_delt and read back by decode_delt. Expected files are spelt out
 * byte by byte with Builder. Pictures are given top line first through picture_from_rows, because
 * Picture stores its rows from the bottom line up. Every decode goes through decode, which also
 * requires that no byte past the given length was read and that no fault is left on the file. The
 * round-trip tests draw random pictures, and pictures past 32767 pixels, and require every stored
 * pixel to come back.
 */
#include "formats/delt.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/memory_run.h"
#include "support/write_faults.h"

namespace kit {
namespace {

using Bytes = std::vector<uint8_t>;

using Fixture = testing::MemoryRun;

// Little-endian byte strings for expected files.
struct Builder {
  Bytes b;
  // Each 16-bit value is appended low byte first, as the format's little-endian fields require.
  Builder& w16(unsigned v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  Builder& bytes(const Bytes& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  Builder& header(unsigned l, unsigned t, unsigned r, unsigned bo) { return w16(l).w16(t).w16(r).w16(bo); }
  // The size is written exactly as passed, so computing 2n, or 2n + 1 for run-coded data, is left
  // to the caller.
  Builder& record(unsigned size, unsigned x, unsigned y, const Bytes& data) {
    return w16(size).w16(x).w16(y).bytes(data);
  }
};

Bytes repeat(size_t n, uint8_t v) { return Bytes(n, v); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A picture given top line first.
Picture picture_from_rows(const std::vector<Bytes>& rows_top_first) {
  Picture p;
  uint16_t h = uint16_t(rows_top_first.size());
  uint16_t w = h ? uint16_t(rows_top_first[0].size()) : 0;
  p.resize(w, h);
  // The y-th given row goes to Picture row h - 1 - y, so the first given row becomes the picture's
  // top line. Every row is taken to be as wide as the first.
  for (uint16_t y = 0; y < h; ++y) std::copy(rows_top_first[y].begin(), rows_top_first[y].end(), p.row(h - 1 - y));
  return p;
}

// Pixel (x, y) with y counted from the top.
uint8_t top_pixel(const Picture& p, size_t x, size_t y) { return p.at(x, p.height - 1 - y); }

// Writes the picture into an empty in-memory file and returns its bytes; any console output fails
// the test. The buffer size is set on the run context so callers can compare the bytes written
// under different sizes.
Bytes written_delt(const Picture& p, uint8_t background, size_t buffer_size = 64 * 1024) {
  Fixture f;
  f.rt.buffer_size = buffer_size;
  File out(f.rt);
  EXPECT_TRUE(out.create("OUT.DLT"));
  EXPECT_TRUE(write_delt(f.rt, out, p, background));
  out.close();
  EXPECT_EQ(f.console.text(), "");
  return *f.fs.get("OUT.DLT");
}

TEST(DeltRuns, CodesStrips) {
  Bytes ramp127, ramp128;
  // ramp127 gets 1..127 and ramp128 only 128. Inserting ramp127 in front then makes ramp128 hold
  // 1..128: 128 pixels with no two neighbours equal, so no fill run can form.
  for (int i = 0; i < 128; ++i) (i < 127 ? ramp127 : ramp128).push_back(uint8_t(i + 1));
  ramp128.insert(ramp128.begin(), ramp127.begin(), ramp127.end());
  struct Case {
    const char* what;
    Bytes strip;
    Bytes coded;
  } cases[] = {
      {"one pixel", {5}, {2, 5}},
      {"two equal stay literal", {7, 7}, {4, 7, 7}},
      {"three equal fill", {7, 7, 7}, {7, 7}},
      {"fill then literal", {1, 1, 1, 2}, {7, 1, 2, 2}},
      {"literal then fill", {2, 1, 1, 1}, {2, 2, 7, 1}},
      {"mixed", {'P', 'P', 'Q', 'Q', 'Q', 'Q', 'R'}, {4, 'P', 'P', 9, 'Q', 2, 'R'}},
      {"127 repeats", repeat(127, 4), {255, 4}},
      {"128 repeats", repeat(128, 4), {255, 4, 3, 4}},
      {"300 repeats", repeat(300, 9), {255, 9, 255, 9, 93, 9}},
      {"127 literals", ramp127, cat({{254}, ramp127})},
      {"128 literals", ramp128, cat({{254}, ramp127, {2, 128}})},
  };
  // In "300 repeats", 127 + 127 + 46 pixels give the controls 255, 255 and 2 * 46 + 1 = 93, each
  // followed by its one index. In "128 repeats" the single pixel left after 127 repeats is coded
  // as a fill of one, control 3, and not as a literal.
  for (const Case& c : cases) {
    Bytes out(max_delt_runs_length(c.strip.size()));
    size_t len = encode_delt_runs(c.strip.data(), c.strip.size(), out.data());
    out.resize(len);
    EXPECT_EQ(out, c.coded) << c.what;
  }
}

TEST(DeltRow, EveryKindOfStrip) {
  struct Case {
    const char* what;
    uint8_t bg;
    Bytes row;
    Bytes records;  // for y = 3
    uint16_t first_x, last_x;
  };
  // Every expected record sits on row 3, the y passed to encode_delt_row below.
  auto one = [](unsigned size, unsigned x, const Bytes& data) { return Builder().record(size, x, 3, data).b; };
  std::vector<Case> cases;
  // Every case runs with background 0 and again with background 9, so both a stored colour 0 and a
  // background other than 0 are covered.
  for (uint8_t bg : {uint8_t(0), uint8_t(9)}) {
    uint8_t o = bg == 0 ? 9 : 0;  // the other colour, stored
    cases.push_back({"all background", bg, repeat(6, bg), {}, 0, 0});
    cases.push_back({"single pixel", bg, {bg, bg, bg, 5, bg, bg}, one(2, 3, {5}), 3, 3});
    cases.push_back({"run of 1 of the other colour", bg, {bg, o, bg}, one(2, 1, {o}), 1, 1});
    cases.push_back({"run of 2 stays raw", bg, {bg, 5, 5, bg}, one(4, 1, {5, 5}), 1, 2});
    // Three equal pixels code to the 2 bytes {7, 5} against 3 raw bytes, so the record is
    // run-coded and its size is 2 * 3 + 1 = 7.
    cases.push_back({"run of 3 is coded", bg, {bg, 5, 5, 5}, one(7, 1, {7, 5}), 1, 3});
    // 300 pixels code to 6 bytes as fills of 127, 127 and 46, and the size is 2 * 300 + 1 = 601.
    cases.push_back(
        {"run of 300", bg, cat({{bg}, repeat(300, o), {bg}}), one(601, 1, {255, o, 255, o, 93, o}), 1, 300});
    // The runs {4, P, P, 9, Q, 2, R} take 7 bytes, the same as the 7 raw pixels. The raw form is
    // therefore kept, with size 14.
    cases.push_back({"coding not shorter stays raw",
                     bg,
                     {'P', 'P', 'Q', 'Q', 'Q', 'Q', 'R'},
                     one(14, 0, {'P', 'P', 'Q', 'Q', 'Q', 'Q', 'R'}),
                     0,
                     6});
    // Three strips: raw {1, 2} at x 0, raw {3} at x 4, and three 4s at x 6 coded to {7, 4}.
    // first_x and last_x span all three strips, from 0 to 8.
    cases.push_back({"strips separated by background",
                     bg,
                     {1, 2, bg, bg, 3, bg, 4, 4, 4},
                     cat({one(4, 0, {1, 2}), one(2, 4, {3}), one(7, 6, {7, 4})}),
                     0,
                     8});
    cases.push_back({"whole row stored", bg, {o, 1, 2, 3}, one(8, 0, {o, 1, 2, 3}), 0, 3});
  }
  for (const Case& c : cases) {
    Bytes out(max_delt_row_length(c.row.size()));
    DeltRow r = encode_delt_row(c.row.data(), uint16_t(c.row.size()), 3, c.bg, out.data());
    out.resize(r.length);
    EXPECT_EQ(out, c.records) << c.what << " bg " << int(c.bg);
    // first_x and last_x carry meaning only when something was stored, so for an empty row only
    // the length is checked.
    if (r.length) {
      EXPECT_EQ(r.first_x, c.first_x) << c.what;
      EXPECT_EQ(r.last_x, c.last_x) << c.what;
    }
  }
}

// The output buffer holds 64 spare bytes of 0xEE past max_delt_row_length, and none of them may
// change. The alternating row is the worst case described in delt.h, seven bytes for every two
// pixels. The ramp has no equal neighbours, so run coding cannot shorten it. At width 65535 its
// single strip is longer than kDeltStripMax and must be split into several records.
TEST(DeltRow, WorstRowsFitTheBuffer) {
  // Alternating stored and background pixels, and strips the run coding
  // cannot shorten, at the widths where the old fixed buffer ran out.
  for (size_t w : {size_t(1), size_t(2), size_t(8572), size_t(8573), size_t(20000), size_t(65535)}) {
    Bytes alternate(w), ramp(w);
    for (size_t x = 0; x < w; ++x) {
      // Even columns get 1..200, never the background 0; odd columns are background.
      alternate[x] = uint8_t(x % 2 ? 0 : 1 + x % 200);
      ramp[x] = uint8_t(1 + x % 255);
    }
    for (const Bytes* row : {&alternate, &ramp}) {
      Bytes out(max_delt_row_length(w) + 64, 0xEE);
      DeltRow r = encode_delt_row(row->data(), uint16_t(w), 0, 0, out.data());
      EXPECT_LE(r.length, max_delt_row_length(w)) << w;
      for (size_t i = max_delt_row_length(w); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << w;
    }
  }
}

TEST(DeltWrite, WholeFiles) {
  Picture big = picture_from_rows(std::vector<Bytes>(200, repeat(320, 0)));
  // One stored pixel at x 10, y 20 from the top; Picture row 199 - 20 is that same line counted
  // from the bottom.
  big.row(199 - 20)[10] = 5;
  Picture bg255 = picture_from_rows({{255, 0, 255}, {255, 255, 255}});
  // The stored pixels are at (3, 1) and (1, 3), so left comes from one row and right from another,
  // giving bounds 1, 1, 3, 3.
  Picture spread =
      picture_from_rows({{0, 0, 0, 0, 0}, {0, 0, 0, 8, 0}, {0, 0, 0, 0, 0}, {0, 6, 0, 0, 0}, {0, 0, 0, 0, 0}});
  Picture empty0x5;
  // Zero columns but five rows: nothing can be stored, so the file is the empty one.
  empty0x5.resize(0, 5);
  struct Case {
    const char* what;
    Picture picture;
    uint8_t bg;
    Bytes file;
  } cases[] = {
      {"all background", picture_from_rows(std::vector<Bytes>(3, repeat(4, 0))), 0, Bytes(10, 0)},
      {"all background, colour 7", picture_from_rows(std::vector<Bytes>(3, repeat(4, 7))), 7, Bytes(10, 0)},
      {"no pixels", Picture{}, 0, Bytes(10, 0)},
      {"no columns", empty0x5, 3, Bytes(10, 0)},
      {"one pixel", big, 0, Builder().header(10, 20, 10, 20).record(2, 10, 20, {5}).w16(0).b},
      {"background 255 stores colour 0", bg255, 255, Builder().header(1, 0, 1, 0).record(2, 1, 0, {0}).w16(0).b},
      {"bounds over rows", spread, 0, Builder().header(1, 1, 3, 3).record(2, 3, 1, {8}).record(2, 1, 3, {6}).w16(0).b},
  };
  // Each empty case expects ten zero bytes: a header of four zero fields and a zero terminator.
  // Every file is written a second time with a buffer size of 3, smaller than the header, and must
  // come out byte for byte the same.
  for (const Case& c : cases) {
    EXPECT_EQ(written_delt(c.picture, c.bg), c.file) << c.what;
    EXPECT_EQ(written_delt(c.picture, c.bg, 3), c.file) << c.what << ", small buffer";
  }
}

TEST(DeltWrite, StartsAtThePositionAndLeavesItAfterTheTerminator) {
  Fixture f;
  f.rt.buffer_size = 5;
  File out(f.rt);
  ASSERT_TRUE(out.create("OUT.DLT"));
  write_block(out, "abc", 3);
  Picture p = picture_from_rows({{0, 4}});
  ASSERT_TRUE(write_delt(f.rt, out, p, 0));
  // 3 bytes come before the picture, then 8 of header, 7 for the one record (6 of record header
  // and 1 pixel) and 2 of terminator, which gives 20.
  EXPECT_EQ(out.tell(), 3u + 8 + 7 + 2);
  write_block(out, "z", 1);
  out.close();
  // The 'z' lands straight after the terminator and "abc" is unchanged. The header was therefore
  // patched at offset 3, where the picture began, and not at the start of the file.
  Bytes expected = cat({{'a', 'b', 'c'}, Builder().header(1, 0, 1, 0).record(2, 1, 0, {4}).w16(0).b, {'z'}});
  EXPECT_EQ(*f.fs.get("OUT.DLT"), expected);
}

TEST(DeltWrite, EveryWriteFaultIsReported) {
  Picture p =
      picture_from_rows({{0, 1, 2, 3, 0, 5, 5, 5, 5}, {7, 7, 7, 0, 0, 0, 1, 0, 2}, {9, 8, 7, 6, 5, 4, 3, 2, 1}});
  Fixture clean;
  clean.rt.buffer_size = 4;
  {
    File out(clean.rt);
    ASSERT_TRUE(out.create("OUT.DLT"));
    ASSERT_TRUE(write_delt(clean.rt, out, p, 0));
  }
  // A clean run with the same picture and buffer size counts the writes write_delt makes, and
  // requires more than three of them.
  const int writes = clean.fs.writes();
  ASSERT_GT(writes, 3);
  const int faults = testing::every_write_fails([&](int k) {
    Fixture f;
    f.rt.buffer_size = 4;
    f.fs.fail_write_at(k);
    File out(f.rt);
    EXPECT_TRUE(out.create("OUT.DLT")) << k;
    const bool ok = write_delt(f.rt, out, p, 0);
    // If fewer than k writes were made, the fault never fired and the write must succeed.
    // Otherwise write_delt must fail with exactly one report line.
    if (f.fs.writes() < k) {
      EXPECT_TRUE(ok);
      return false;
    }
    EXPECT_FALSE(ok) << k;
    EXPECT_EQ(f.console.text(), "Error: Write fault file: OUT.DLT\n") << k;
    return true;
  });
  // The helper's count of runs in which the fault was hit must equal the clean run's write count.
  EXPECT_EQ(faults, writes);
}

// ---------------------------------------------------------------- decoding

struct Decoded {
  bool ok = false;
  std::string console;
  Picture picture;
};

// Reads data as D.DLT through either a fresh fixture or the caller's RunContext. A caller's
// context must hold a MemoryFileSystem and a StringConsole, or the casts below do not hold.
Decoded decode(const Bytes& data, uint8_t bg, uint64_t length, RunContext* custom = nullptr) {
  Fixture f;
  RunContext& rt = custom ? *custom : f.rt;
  auto& fs = static_cast<MemoryFileSystem&>(rt.fs);
  fs.put("D.DLT", data);
  File in(rt);
  EXPECT_TRUE(in.open_read("D.DLT"));
  Decoded d;
  d.picture.resize(3, 3);  // the store is reused; nothing of it may show through
  d.ok = decode_delt(rt, in, d.picture, length, bg);
  EXPECT_LE(in.tell(), length);
  d.console = static_cast<StringConsole&>(rt.console).text();
  EXPECT_EQ(io_failed(in), 0) << "a fault was left behind";
  return d;
}

// Uses the whole byte string as the picture's length.
Decoded decode(const Bytes& data, uint8_t bg) { return decode(data, bg, data.size()); }

// Zero-length runs: in {0, 1, 7, 0, 5, 3}, control 0 is a literal of none and takes no bytes,
// control 1 is a fill of none that takes the 7, and 5 fills both pixels with 3. Since such runs
// never finish a strip, 5000 zero bytes only run the data out, ending in a read fault.
TEST(DeltDecode, GoodAndDamagedData) {
  struct Pixel {
    unsigned x, y, v;  // y from the top
  };
  struct Case {
    const char* what;
    Bytes data;
    uint8_t bg;
    const char* console;  // after "Error: ", before " file: D.DLT"; empty for none
    bool ok;
    unsigned width, height;
    std::vector<Pixel> pixels;  // everything else is the background
  };
  // In "run-coded strips" the size 13 = 2 * 6 + 1 means six pixels: {7, 1} fills 3, {4, 2, 3}
  // gives 2 literals and {3, 9} fills 1. A header of all zeros still decodes to a 1 x 1 picture,
  // since the size is right + 1 by bottom + 1.
  Case cases[] = {
      {"single pixel",
       Builder().header(10, 20, 10, 20).record(2, 10, 20, {5}).w16(0).b,
       0,
       "",
       true,
       11,
       21,
       {{10, 20, 5}}},
      {"nothing stored", Builder().header(0, 0, 0, 0).w16(0).b, 0, "", true, 1, 1, {}},
      {"background 7",
       Builder().header(1, 0, 2, 1).record(4, 1, 1, {3, 4}).w16(0).b,
       7,
       "",
       true,
       3,
       2,
       {{1, 1, 3}, {2, 1, 4}}},
      {"run-coded strips",
       Builder().header(0, 0, 5, 0).record(13, 0, 0, {7, 1, 4, 2, 3, 3, 9}).w16(0).b,
       0,
       "",
       true,
       6,
       1,
       {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 2}, {4, 0, 3}, {5, 0, 9}}},
      {"no terminator",
       Builder().header(0, 0, 1, 0).record(4, 0, 0, {1, 2}).b,
       0,
       "",
       true,
       2,
       1,
       {{0, 0, 1}, {1, 0, 2}}},
      {"x below left",
       Builder().header(2, 0, 5, 0).record(2, 1, 0, {1}).w16(0).b,
       0,
       "Invalid picture - out of bounds",
       false,
       0,
       0,
       {}},
      {"strip past right",
       Builder().header(0, 0, 3, 0).record(6, 2, 0, {1, 2, 3}).w16(0).b,
       0,
       "Invalid picture - out of bounds",
       false,
       0,
       0,
       {}},
      {"coded strip past right",
       Builder().header(0, 0, 3, 0).record(7, 2, 0, {7, 1}).w16(0).b,
       0,
       "Invalid picture - out of bounds",
       false,
       0,
       0,
       {}},
      {"y above top",
       Builder().header(0, 1, 3, 2).record(2, 0, 0, {1}).w16(0).b,
       0,
       "Invalid picture - out of bounds",
       false,
       0,
       0,
       {}},
      {"y below bottom",
       Builder().header(0, 0, 3, 2).record(2, 0, 3, {1}).w16(0).b,
       0,
       "Invalid picture - out of bounds",
       false,
       0,
       0,
       {}},
      {"negative x",
       Builder().header(0, 0, 3, 0).record(2, 0xFFFF, 0, {1}).w16(0).b,
       0,
       "Invalid picture - out of bounds",
       false,
       0,
       0,
       {}},
      {"strip end past 32767",
       Builder().header(0, 0, 9, 0).record(2 * 32767, 5, 0, {1, 2}).b,
       0,
       "Invalid picture - out of bounds",
       false,
       0,
       0,
       {}},
      {"coded strip end past 32767",
       Builder().header(0, 0, 9, 0).record(2 * 32767 + 1, 5, 0, {255, 6}).b,
       0,
       "Invalid picture - out of bounds",
       false,
       0,
       0,
       {}},
      {"raw strip wider than the picture",
       Builder().header(0, 0, 65535, 0).record(2, 5, 0, {1}).w16(0).b,
       0,
       "Bad data",
       false,
       0,
       0,
       {}},
      {"runs past the strip",
       Builder().header(0, 0, 9, 0).record(5, 6, 0, {9, 4}).w16(0).b,
       0,
       "Suspicious data, may lock up",
       true,
       10,
       1,
       {{6, 0, 4}, {7, 0, 4}, {8, 0, 4}, {9, 0, 4}}},
      {"fill past the picture is clipped",
       Builder().header(0, 0, 9, 0).record(5, 8, 0, {9, 4}).w16(0).b,
       0,
       "Suspicious data, may lock up",
       true,
       10,
       1,
       {{8, 0, 4}, {9, 0, 4}}},
      {"literal past the picture is clipped",
       Builder().header(0, 0, 9, 1).record(5, 8, 1, {8, 1, 2, 3, 4}).w16(0).b,
       0,
       "Suspicious data, may lock up",
       true,
       10,
       2,
       {{8, 1, 1}, {9, 1, 2}}},
      {"zero-length runs are consumed",
       Builder().header(0, 0, 1, 0).record(5, 0, 0, {0, 1, 7, 0, 5, 3}).w16(0).b,
       0,
       "",
       true,
       2,
       1,
       {{0, 0, 3}, {1, 0, 3}}},
      {"zero-length runs to the end",
       cat({Builder().header(0, 0, 1, 0).record(5, 0, 0, {}).b, Bytes(5000, 0)}),
       0,
       "Read fault",
       false,
       0,
       0,
       {}},
      {"zero-length coded record",
       Builder().header(0, 0, 1, 0).record(1, 0, 0, {}).record(2, 1, 0, {6}).w16(0).b,
       0,
       "",
       true,
       2,
       1,
       {{1, 0, 6}}},
      {"empty file", {}, 0, "Read fault", false, 0, 0, {}},
      {"short header", {1, 0, 2, 0, 3}, 0, "Read fault", false, 0, 0, {}},
      {"cut in a record header", cat({Builder().header(0, 0, 1, 0).w16(2).b, {1}}), 0, "Read fault", false, 0, 0, {}},
      {"cut in raw data", Builder().header(0, 0, 3, 0).record(8, 0, 0, {1, 2}).b, 0, "Read fault", false, 0, 0, {}},
      {"cut in runs", Builder().header(0, 0, 3, 0).record(9, 0, 0, {4, 1}).b, 0, "Read fault", false, 0, 0, {}},
      {"no columns", Builder().header(0, 0, 65535, 0).record(3, 5, 0, {3, 1}).w16(0).b, 0, "", true, 0, 1, {}},
      {"no rows", Builder().header(0, 0, 4, 65535).record(3, 1, 7, {3, 1}).w16(0).b, 0, "", true, 5, 0, {}},
  };
  // A right of 65535 decodes to width 0, and a bottom of 65535 to height 0. A coded record is then
  // clipped away entirely, while a raw record of any width is wider than that picture and gives
  // "Bad data".
  for (const Case& c : cases) {
    Decoded d = decode(c.data, c.bg);
    // A warning such as "Suspicious data, may lock up" is still expected as a console line even
    // when the case succeeds.
    std::string expected = *c.console ? std::string("Error: ") + c.console + " file: D.DLT\n" : "";
    EXPECT_EQ(d.console, expected) << c.what;
    EXPECT_EQ(d.ok, c.ok) << c.what;
    // Pixels are compared only for cases that should succeed and did. The expected picture is
    // background everywhere except the listed pixels, with rows placed from the bottom as Picture
    // stores them.
    if (!c.ok || !d.ok) continue;
    ASSERT_EQ(d.picture.width, c.width) << c.what;
    ASSERT_EQ(d.picture.height, c.height) << c.what;
    ASSERT_EQ(d.picture.pixels.size(), size_t(c.width) * c.height) << c.what;
    Picture expect;
    expect.resize(uint16_t(c.width), uint16_t(c.height));
    std::fill(expect.pixels.begin(), expect.pixels.end(), c.bg);
    for (const Pixel& p : c.pixels) expect.row(c.height - 1 - p.y)[p.x] = uint8_t(p.v);
    EXPECT_EQ(d.picture.pixels, expect.pixels) << c.what;
  }
}

TEST(DeltDecode, ReadsNoFurtherThanTheLength) {
  Bytes delt = Builder().header(0, 0, 1, 0).record(4, 0, 0, {1, 2}).b;  // no terminator
  // 9000 bytes past the picture is more than one 6000-byte load and must never be read. The record
  // ends exactly at the length and counts as the last one, with no terminator.
  Bytes data = cat({delt, Bytes(9000, 0xAB)});
  // Only the picture's bytes count; what follows is never looked at.
  Decoded d = decode(data, 0, delt.size());
  EXPECT_TRUE(d.ok) << d.console;
  EXPECT_EQ(d.picture.pixels, Bytes({1, 2}));
  // A length past the end of the file is a read fault.
  d = decode(delt, 0, delt.size() + 10);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.console, "Error: Read fault file: D.DLT\n");
}

TEST(DeltDecode, LowMemory) {
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt(console, fs);
  // Header 999, 999 means a 1000 x 1000 picture: 1,000,000 bytes, or 976 Kb after division by
  // 1024, more than the 100 Kb allowed. The length 10 covers only the header and the terminator.
  rt.picture_memory = 100 * 1024;
  Decoded d = decode(Builder().header(0, 0, 999, 999).w16(0).b, 0, 10, &rt);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.console, "Error: Low memory: 976 Kb needed file: D.DLT\n");
}

// ---------------------------------------------------------------- round trips

TEST(DeltRoundTrip, RandomPicturesComeBack) {
  // A fixed seed makes the 400 pictures the same on every run.
  std::mt19937 rng(12345);
  auto pick = [&](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); };
  for (int iter = 0; iter < 400; ++iter) {
    // One time in four the size is 0 to 3. Otherwise the width goes up to 90, or up to 2000 in the
    // last ten iterations, and the height up to 40.
    unsigned w = pick(0, 3) == 0 ? pick(0, 3) : pick(1, iter < 390 ? 90 : 2000);
    unsigned h = pick(0, 3) == 0 ? pick(0, 3) : pick(1, 40);
    uint8_t bg = uint8_t(pick(0, 1) ? 0 : pick(0, 255));
    unsigned density = pick(0, 100);  // percent of stored pixels
    unsigned runs = pick(0, 100);     // percent of pixels that repeat their left neighbour
    unsigned colours = pick(1, 255);
    Picture p;
    p.resize(uint16_t(w), uint16_t(h));
    for (size_t i = 0; i < p.pixels.size(); ++i) {
      // i % w is 0 at the start of each row, so a repeat never copies from the row before. With w
      // equal to 0 there are no pixels, so the body never runs and never divides by zero.
      if (i % w && pick(1, 100) <= runs) {
        p.pixels[i] = p.pixels[i - 1];
      } else if (pick(1, 100) <= density) {
        // colours is at most 255, so bg + 1 to bg + 255 in 8-bit arithmetic covers every value
        // except bg.
        p.pixels[i] = uint8_t(bg + pick(1, colours));  // never the background
      } else {
        p.pixels[i] = bg;
      }
    }
    // Every third picture is written with a buffer size of 7.
    Bytes file = written_delt(p, bg, iter % 3 ? 64 * 1024 : 7);
    Decoded d = decode(file, bg);
    ASSERT_TRUE(d.ok) << iter << d.console;

    // The decoded picture starts at the top-left corner and ends at the last
    // stored column and row.
    unsigned right = 0, bottom = 0;
    // right is the widest stored column over all rows, and bottom the last row holding a stored
    // pixel. Both stay 0 when nothing is stored, which decodes to a 1 x 1 background picture.
    for (unsigned y = 0; y < h; ++y)
      for (unsigned x = 0; x < w; ++x)
        if (top_pixel(p, x, y) != bg) {
          right = std::max(right, x);
          bottom = y;
        }
    ASSERT_EQ(d.picture.width, right + 1) << iter;
    ASSERT_EQ(d.picture.height, bottom + 1) << iter;
    for (unsigned y = 0; y <= bottom; ++y)
      for (unsigned x = 0; x <= right; ++x) {
        // That 1 x 1 picture can lie outside a source picture of width or height 0, so those
        // places expect the background.
        uint8_t want = x < w && y < h ? top_pixel(p, x, y) : bg;
        ASSERT_EQ(top_pixel(d.picture, x, y), want) << iter << " at " << x << "," << y;
      }
  }
}

TEST(DeltRoundTrip, PicturesWiderAndTallerThan32767) {
  // 40000 stored pixels in a row: two records, split where a record's size
  // field runs out, both read back.
  const unsigned w = 40000;
  Picture p;
  p.resize(uint16_t(w), 1);
  for (unsigned x = 0; x < w; ++x) p.pixels[x] = uint8_t(1 + x % 255);
  Bytes file = written_delt(p, 0);
  // The ramp has no equal neighbours, so both strips stay raw: 8 header bytes, a record of 6 +
  // 32767, a second of 6 + (40000 - 32767) = 6 + 7233, and 2 terminator bytes.
  ASSERT_EQ(file.size(), 8 + 6 + 32767 + 6 + (w - 32767) + 2);
  // The first size field is 2 * 32767 = 65534. The second record's x field, two bytes into its
  // header, is 32767, where the first strip stopped.
  EXPECT_EQ(file[8] | file[9] << 8, 2 * 32767);
  EXPECT_EQ(file[8 + 6 + 32767 + 2] | file[8 + 6 + 32767 + 3] << 8, 32767);
  Decoded d = decode(file, 0);
  ASSERT_TRUE(d.ok) << d.console;
  EXPECT_EQ(d.picture.pixels, p.pixels);

  // Strips that start past x or y 32767.
  for (unsigned x = 0; x < 35000; ++x) p.pixels[x] = 0;
  d = decode(written_delt(p, 0), 0);
  ASSERT_TRUE(d.ok) << d.console;
  EXPECT_EQ(d.picture.pixels, p.pixels);
  Picture tall;
  tall.resize(2, 40000);
  // Pixel index 1 lies in row 0, the bottom line, which is y 39999 counted from the top. The
  // decoded picture therefore keeps all 40000 rows and both columns.
  tall.pixels[1] = 9;  // bottom line, right column
  d = decode(written_delt(tall, 0), 0);
  ASSERT_TRUE(d.ok) << d.console;
  EXPECT_EQ(d.picture.pixels, tall.pixels);
}

}  // namespace
}  // namespace kit
