#include "image/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/memory_file_system.h"

namespace kit {
namespace {

struct Fixture {
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt{console, fs};
};

// A palette whose every entry is `c`, to see which entries a load changed.
Palette filled(Rgb c) {
  Palette p;
  p.fill(c);
  return p;
}

const Rgb kSentinel{1, 2, 3};

// A ".plt" file: the range, then entry i of the range is (i, 2i, 255 - i)
// counted from `first`, then `trailer`.
std::vector<uint8_t> plt_file(int first, int last, std::vector<uint8_t> trailer = {0}) {
  std::vector<uint8_t> out = {uint8_t(first), uint8_t(last)};
  for (int i = first; i <= last; ++i) {
    out.push_back(uint8_t(i));
    out.push_back(uint8_t(2 * i));
    out.push_back(uint8_t(255 - i));
  }
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

Rgb plt_entry(int i) { return {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i)}; }

TEST(DefaultPalette, FixedEntriesAndRamps) {
  const Palette& p = default_palette();
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(p[i].red % 4 + p[i].green % 4 + p[i].blue % 4, 0) << "entry " << i << " is not a 6-bit value";
  }
  // Entries fixed by the table, in 6-bit steps.
  struct Case {
    int index;
    int r, g, b;
  } cases[] = {
      {0, 0, 0, 0},
      {1, 63, 63, 63},
      {2, 52, 59, 63},
      {5, 21, 48, 63},
      {9, 17, 0, 0},
      {14, 0, 13, 0},
      {18, 0, 1, 35},
      {19, 62, 56, 24},
      {23, 45, 11, 1},
      {24, 63, 0, 63},
      {27, 63, 0, 63},
      {31, 63, 0, 63},
      {32, 58, 58, 58},
      {63, 7, 7, 7},
      {64, 25, 27, 33},
      {79, 0, 0, 0},
      {80, 63, 57, 44},
      {95, 9, 5, 0},
      {143, 40, 17, 1},
      {144, 37, 23, 0},
      {151, 18, 3, 0},
      {192, 46, 58, 63},
      {207, 0, 32, 55},
      {208, 25, 27, 33},
      {237, 1, 1, 1},
      {238, 0, 0, 0},
      {239, 0, 0, 0},
      {240, 0, 0, 36},
      {253, 0, 0, 1},
      {254, 0, 0, 0},
      {255, 63, 63, 63},
      // Inner entries: the even progression rounded to the nearest step, an
      // exact half away from the ramp's start (63 -> 13 in four steps passes
      // 50.5, which becomes 50).
      {11, 0, 50, 0},
      {48, 32, 32, 32},
  };
  for (const Case& c : cases) {
    Rgb want{uint8_t(4 * c.r), uint8_t(4 * c.g), uint8_t(4 * c.b)};
    EXPECT_EQ(p[size_t(c.index)], want) << "entry " << c.index;
  }
  // Inside each ramp the components move one way only, by even steps.
  const int ramps[][2] = {{2, 5},     {6, 9},     {10, 14},   {15, 18},   {19, 23},   {32, 63},   {64, 79},
                          {80, 95},   {96, 111},  {112, 127}, {128, 143}, {144, 151}, {152, 159}, {160, 167},
                          {168, 175}, {176, 191}, {192, 207}, {208, 237}, {240, 253}};
  for (const auto& r : ramps) {
    for (int i = r[0] + 1; i < r[1]; ++i) {
      auto component = [&](int k, int which) {
        const Rgb& e = p[size_t(k)];
        return which == 0 ? e.red : which == 1 ? e.green : e.blue;
      };
      for (int w = 0; w < 3; ++w) {
        int a = component(r[0], w), b = component(r[1], w), v = component(i, w);
        EXPECT_TRUE((v - a) * (b - v) >= 0) << "entry " << i << " leaves its ramp";
        // At most half a step (2 in stored units) from the straight line.
        double exact = a + double(b - a) * (i - r[0]) / (r[1] - r[0]);
        EXPECT_LE(std::abs(v - exact), 2.0) << "entry " << i;
      }
    }
  }
}

TEST(LoadPalette, ChoosesTheKindFromTheExtensions) {
  // The same 771 bytes read as ".plt" give entry 5 = (5, 10, 250); read as
  // ".pal" entry 5 is bytes 15..17 (8, 251, 5) scaled: 4 * b mod 256.
  const Rgb as_plt = plt_entry(5);
  const Rgb as_pal = {32, 236, 20};
  struct Case {
    const char* name;
    const char* default_ext;
    const char* stored;
    Rgb want;
  } cases[] = {
      {"SECTOR", ".plt", "SECTOR.plt", as_plt}, {"SECTOR", ".pal", "SECTOR.pal", as_pal},
      {"X.PLT", ".pal", "X.PLT", as_plt},       {"x.plt", ".pal", "X.PLT", as_plt},
      {"X.PAL", ".plt", "X.PAL", as_pal},       {"X.COL", ".plt", "X.COL", as_plt},
      {"X.COL", ".pal", "X.COL", as_pal},       {"X.", ".plt", "X.", as_plt},
  };
  for (const Case& c : cases) {
    for (PltRange range : {PltRange::full_required, PltRange::partial_ok}) {
      Fixture f;
      f.fs.put(c.stored, plt_file(0, 255));
      Palette dest{};
      EXPECT_TRUE(load_palette(f.rt, c.name, c.default_ext, dest, range)) << c.name << ": " << f.console.text();
      EXPECT_EQ(dest[5], c.want) << c.name << " " << c.default_ext;
      EXPECT_EQ(f.console.text(), "");
      EXPECT_TRUE(f.rt.open_files.empty());
    }
  }
}

TEST(LoadPalette, PalFiles) {
  std::vector<uint8_t> full(768, 0);
  full[0] = 63, full[1] = 0, full[2] = 32, full[3] = 64, full[4] = 255, full[767] = 1;
  std::vector<uint8_t> longer = full;
  longer.resize(900, 9);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    bool ok;
  } cases[] = {
      {"768 bytes", full, true},
      {"bytes past the 768th are ignored", longer, true},
      {"767 bytes", std::vector<uint8_t>(full.begin(), full.end() - 1), false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.fs.put("GAME.PAL", c.data);
    Palette dest = filled(kSentinel);
    EXPECT_EQ(load_palette(f.rt, "GAME", ".pal", dest, PltRange::full_required), c.ok) << c.what;
    // A short ".pal" is a read fault and changes nothing.
    EXPECT_EQ(f.console.text(), c.ok ? "" : "Error: Read fault file: GAME.pal\n") << c.what;
    EXPECT_EQ(io_failed(f.rt), 0) << c.what << ": the fault is left pending";
    EXPECT_TRUE(f.rt.open_files.empty());
    if (c.ok) {
      EXPECT_EQ(dest[0], (Rgb{252, 0, 128})) << c.what;
      EXPECT_EQ(dest[1], (Rgb{0, 252, 0})) << c.what << ": 64 and above wrap";
      EXPECT_EQ(dest[255], (Rgb{0, 0, 4})) << c.what;
    } else {
      EXPECT_EQ(dest, filled(kSentinel)) << c.what;
    }
  }
}

TEST(LoadPalette, PltFullRangeRequired) {
  Palette full_palette;
  for (int i = 0; i < 256; ++i) full_palette[size_t(i)] = plt_entry(i);
  std::vector<uint8_t> short_body = plt_file(0, 255, {});
  short_body.pop_back();
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    const char* message;
  } cases[] = {
      {"771 bytes", plt_file(0, 255), ""},
      {"770 bytes", plt_file(0, 255, {}), ""},
      {"trailing bytes", plt_file(0, 255, {0, 7, 7, 7}), ""},
      {"part of the colours", plt_file(16, 31), "Error: Not full pallette file: SECTOR.plt\n"},
      {"backwards range", plt_file(31, 16), "Error: Not full pallette file: SECTOR.plt\n"},
      {"769 bytes", short_body, "Error: Read fault file: SECTOR.plt\n"},
      {"header only", {0, 255}, "Error: Read fault file: SECTOR.plt\n"},
      {"one byte", {0}, "Error: Read fault file: SECTOR.plt\n"},
      {"empty", {}, "Error: Read fault file: SECTOR.plt\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.fs.put("SECTOR.PLT", c.data);
    Palette dest = filled(kSentinel);
    bool ok = load_palette(f.rt, "SECTOR", ".plt", dest, PltRange::full_required);
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    EXPECT_EQ(ok, *c.message == 0) << c.what;
    // A failed load never leaves part of a palette behind.
    EXPECT_EQ(dest, ok ? full_palette : filled(kSentinel)) << c.what;
    EXPECT_EQ(io_failed(f.rt), 0) << c.what;
    EXPECT_TRUE(f.rt.open_files.empty()) << c.what;
  }
}

TEST(LoadPalette, PltPartialRangeAccepted) {
  std::vector<uint8_t> short_part = plt_file(16, 31, {});
  short_part.pop_back();
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int first, last;  // entries expected from the file; none when first > last
    const char* message;
  } cases[] = {
      {"full", plt_file(0, 255), 0, 255, ""},
      {"16..31", plt_file(16, 31), 16, 31, "Warning: Not a full pallette DELT.plt"},
      {"one entry", plt_file(200, 200, {}), 200, 200, "Warning: Not a full pallette DELT.plt"},
      {"0..254", plt_file(0, 254), 0, 254, "Warning: Not a full pallette DELT.plt"},
      {"short", short_part, 1, 0, "Warning: Not a full pallette DELT.pltError: Read fault file: DELT.plt\n"},
      {"backwards range", plt_file(31, 16), 1, 0,
       "Warning: Not a full pallette DELT.pltError: Read fault file: DELT.plt\n"},
      {"backwards range, long file", plt_file(255, 0, std::vector<uint8_t>(2000, 5)), 1, 0,
       "Warning: Not a full pallette DELT.pltError: Read fault file: DELT.plt\n"},
      {"one byte", {16}, 1, 0, "Error: Read fault file: DELT.plt\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.fs.put("DELT.PLT", c.data);
    Palette dest = filled(kSentinel);
    bool ok = load_palette(f.rt, "DELT", ".plt", dest, PltRange::partial_ok);
    EXPECT_EQ(ok, c.first <= c.last) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    for (int i = 0; i < 256; ++i) {
      Rgb want = i >= c.first && i <= c.last ? plt_entry(i) : kSentinel;
      ASSERT_EQ(dest[size_t(i)], want) << c.what << ": entry " << i;
    }
    EXPECT_EQ(io_failed(f.rt), 0) << c.what;
    EXPECT_TRUE(f.rt.open_files.empty()) << c.what;
  }
}

TEST(LoadPalette, OpenFailuresAndPrefixes) {
  struct Case {
    const char* what;
    const char* indir;
    const char* paldir;
    const char* name;
    const char* default_ext;
    const char* message;  // empty when the load succeeds
  } cases[] = {
      {"missing .pal", "", "", "NONE", ".pal", "Error opening file NONE.pal"},
      {"missing .plt", "", "", "NONE", ".plt", "Error opening file NONE.plt"},
      {"empty name", "", "", "", ".pal", "Error: Empty filename "},
      {"INDIR without PALDIR", "IN\\", "", "GAME", ".pal", ""},
      {"PALDIR wins", "NOWHERE\\", "PAL\\", "GAME", ".pal", ""},
      {"PALDIR for .plt", "", "PAL\\", "GAME", ".plt", ""},
      {"PALDIR missing the file", "IN\\", "NOWHERE\\", "GAME", ".pal", "Error opening file NOWHERE\\GAME.pal"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.fs.put("IN\\GAME.PAL", std::vector<uint8_t>(768, 1));
    f.fs.put("PAL\\GAME.PAL", std::vector<uint8_t>(768, 1));
    f.fs.put("PAL\\GAME.PLT", plt_file(0, 255));
    f.rt.indir = c.indir;
    f.rt.paldir = c.paldir;
    Palette dest = filled(kSentinel);
    bool ok = load_palette(f.rt, c.name, c.default_ext, dest, PltRange::full_required);
    EXPECT_EQ(ok, *c.message == 0) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    if (!ok) {
      EXPECT_EQ(dest, filled(kSentinel)) << c.what;
    }
  }
}

TEST(LoadTargetPal, ReadsPalUnderIndirOnly) {
  struct Case {
    const char* what;
    const char* name;
    const char* message;  // empty when the load succeeds
  } cases[] = {
      {"default .pal under INDIR", "GAME", ""},
      {"any extension is read as .pal", "GAME.PLT", ""},
      {"PALDIR is not used", "OTHER", "Error opening file IN\\OTHER.pal"},
      {"short file", "SHORT", "Error: Read fault file: IN\\SHORT.pal\n"},
      {"empty name", "", "Error: Empty filename "},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::vector<uint8_t> pal(768, 0);
    pal[0] = 63, pal[1] = 0, pal[2] = 32;
    f.fs.put("IN\\GAME.PAL", pal);
    f.fs.put("IN\\GAME.PLT", pal);
    f.fs.put("PAL\\OTHER.PAL", pal);
    f.fs.put("IN\\SHORT.PAL", std::vector<uint8_t>(767, 1));
    f.rt.indir = "IN\\";
    f.rt.paldir = "PAL\\";
    Palette dest = filled(kSentinel);
    bool ok = load_target_pal(f.rt, c.name, dest);
    bool want_ok = *c.message == 0;
    EXPECT_EQ(ok, want_ok) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    EXPECT_EQ(dest[0], want_ok ? (Rgb{252, 0, 128}) : kSentinel) << c.what;
    EXPECT_EQ(io_failed(f.rt), 0) << c.what;
    EXPECT_TRUE(f.rt.open_files.empty()) << c.what;
  }
}

}  // namespace
}  // namespace kit
