/*
 * Tests load_palette, load_target_pal and write_palette against a memory file system. Each case
 * puts files into a fresh Fixture and loads into a palette prefilled with kSentinel. It then
 * checks the result, the exact console text, that every file was closed and that no fault was left
 * to the run. Files come from plt_file, whose entries plt_entry predicts, or are built by hand as
 * ".pal" bytes, which are 6-bit values the loader scales by 4. Comparing whole palettes with
 * filled(kSentinel) shows which entries a load wrote, and that the failing loads checked this way
 * wrote none.
 */
#include "image/palette_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/memory_run.h"

namespace kit {
namespace {

using Fixture = testing::MemoryRun;

// The loaders close their files. A file that is gone with a fault nobody
// collected leaves the fault to the run, to be reported again by the next
// question: each loader must have asked its file.
bool fault_left_to_run(const RunContext& rt) { return rt.io.transfer_fault || rt.io.pending_error != 0; }

// A palette whose every entry is `c`, to see which entries a load changed.
Palette filled(Rgb c) {
  Palette p;
  p.fill(c);
  return p;
}

// No colour (i, 2i, 255 - i) of plt_file equals it, and no scaled .pal colour can, being a
// multiple of 4 in each component, so an entry still holding it was not written by the load.
const Rgb kSentinel{1, 2, 3};

// A ".plt" file: the range, then entry i of the range is (i, 2i, 255 - i)
// counted from `first`, then `trailer`.
std::vector<uint8_t> plt_file(int first, int last, std::vector<uint8_t> trailer = {0}) {
  // Header: first and last index as single bytes. A backwards range such as (31, 16) is written as
  // given, and the loop below then adds no entries.
  std::vector<uint8_t> out = {uint8_t(first), uint8_t(last)};
  for (int i = first; i <= last; ++i) {
    out.push_back(uint8_t(i));
    // Wraps past 127 exactly as plt_entry does, e.g. i = 200 gives 400 mod 256 = 144, so the two
    // always agree.
    out.push_back(uint8_t(2 * i));
    out.push_back(uint8_t(255 - i));
  }
  // The default trailer {0} makes a full file 2 + 768 + 1 = 771 bytes, and an empty trailer makes
  // it 770.
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

Rgb plt_entry(int i) { return {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i)}; }

TEST(LoadPalette, ChoosesTheKindFromTheExtensions) {
  // The same 771 bytes read as ".plt" give entry 5 = (5, 10, 250); read as
  // ".pal" entry 5 is bytes 15..17 (8, 251, 5) scaled: 4 * b mod 256.
  const Rgb as_plt = plt_entry(5);
  const Rgb as_pal = {32, 236, 20};
  // The name is passed as typed, and stored is its name in the file system. The kind follows a
  // .plt or .pal extension in any case, otherwise the default. So X.COL and X. take the default
  // kind, and x.plt finds X.PLT and reads as .plt.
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
    // A full 0..255 file must load the same in both range modes.
    for (PltRange range : {PltRange::full_required, PltRange::partial_ok}) {
      Fixture f;
      f.fs.put(c.stored, plt_file(0, 255));
      Palette dest{};
      EXPECT_TRUE(load_palette(f.rt, c.name, c.default_ext, dest, range)) << c.name << ": " << f.console.text();
      EXPECT_EQ(dest[5], c.want) << c.name << " " << c.default_ext;
      EXPECT_EQ(f.console.text(), "");
      // The loader closes what it opened, on success as well.
      EXPECT_TRUE(f.rt.open_files.empty());
    }
  }
}

TEST(LoadPalette, PalFiles) {
  std::vector<uint8_t> full(768, 0);
  // Scaling is 4 * b keeping the low 8 bits: 63 gives 252, 32 gives 128, 64 gives 256 mod 256 = 0,
  // and 255 gives 1020 mod 256 = 252.
  full[0] = 63, full[1] = 0, full[2] = 32, full[3] = 64, full[4] = 255, full[767] = 1;
  std::vector<uint8_t> longer = full;
  // Padded with 132 bytes of 9 up to 900; the loader uses only the first 768.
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
    // The loader must collect its own short read rather than leave it pending for the run's next
    // question.
    EXPECT_FALSE(fault_left_to_run(f.rt)) << c.what;
    EXPECT_TRUE(f.rt.open_files.empty());
    if (c.ok) {
      EXPECT_EQ(dest[0], (Rgb{252, 0, 128})) << c.what;
      // Entry 1 comes from bytes 3..5 = (64, 255, 0): 4 * 64 wraps to 0 and 4 * 255 to 252.
      EXPECT_EQ(dest[1], (Rgb{0, 252, 0})) << c.what << ": 64 and above wrap";
      // Byte 767 = 1 is the blue of entry 255, scaled to 4.
      EXPECT_EQ(dest[255], (Rgb{0, 0, 4})) << c.what;
    } else {
      EXPECT_EQ(dest, filled(kSentinel)) << c.what;
    }
  }
}

// A picture or game file in a palette's place is refused by its signature,
// and the palette is left as it was; a palette whose first bytes happen to
// look like a PCX's (small values) is still a palette.
TEST(LoadPalette, APictureIsNoPalette) {
  // Each header is padded to 1000 bytes, more than a palette's 768, so only the signature can make
  // the load refuse it.
  auto file = [](std::vector<uint8_t> head) {
    head.resize(1000, 7);
    return head;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    const char* words;  // what the message says it holds; null: read as a palette
  } cases[] = {
      {"PNG", file({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), "a picture"},
      {"BMP", file({'B', 'M', 0x36, 0x04}), "a picture"},
      {"BM texture", file({'B', 'M', 0x20, 0x1E, 64, 0, 64, 0, 64, 0, 64, 0, 0x36}), "a game file"},
      {"LFD", file({'R', 'M', 'A', 'P'}), "a game file"},
      {"palette starting as a PCX would", file({10, 5, 1, 8}), nullptr},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.fs.put("GAME.PAL", c.data);
    Palette dest = filled(kSentinel);
    // The load succeeds exactly for the case with no words.
    EXPECT_EQ(load_palette(f.rt, "GAME", ".pal", dest, PltRange::full_required), c.words == nullptr) << c.what;
    if (c.words) {
      EXPECT_EQ(f.console.text(), "Error: Not a palette file: GAME.pal (it holds " + std::string(c.words) +
                                      "; palgrab writes a picture's palette)\n")
          << c.what;
      EXPECT_EQ(dest, filled(kSentinel)) << c.what;
    } else {
      EXPECT_EQ(f.console.text(), "") << c.what;
      // Bytes 10, 5, 1 scaled by 4, read as an ordinary .pal entry.
      EXPECT_EQ(dest[0], (Rgb{40, 20, 4})) << c.what;
    }
    EXPECT_FALSE(fault_left_to_run(f.rt)) << c.what;
  }
}

TEST(LoadPalette, PltFullRangeRequired) {
  Palette full_palette;
  // What a full load must give: entry i is plt_entry(i) for each of the 256.
  for (int i = 0; i < 256; ++i) full_palette[size_t(i)] = plt_entry(i);
  std::vector<uint8_t> short_body = plt_file(0, 255, {});
  // One byte off a 770-byte file leaves 769, which cuts off entry 255's blue.
  short_body.pop_back();
  // In full mode the trailer byte is optional and bytes after it are ignored. A range other than
  // 0..255, backwards included, fails with "Not full", and a file cut in its header or entries is
  // a read fault.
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
    // Success exactly when no message was written.
    EXPECT_EQ(ok, *c.message == 0) << c.what;
    // A failed load never leaves part of a palette behind.
    EXPECT_EQ(dest, ok ? full_palette : filled(kSentinel)) << c.what;
    EXPECT_FALSE(fault_left_to_run(f.rt)) << c.what;
    EXPECT_TRUE(f.rt.open_files.empty()) << c.what;
  }
}

TEST(LoadPalette, PltPartialRangeAccepted) {
  // plt_file(16, 31, {}) is 2 + 16 * 3 = 50 bytes, and one byte less cuts entry 31 short.
  std::vector<uint8_t> short_part = plt_file(16, 31, {});
  short_part.pop_back();
  // In partial mode another range prints a warning with no line end and loads just that range. A
  // file cut in its entries, or a backwards range even with bytes to spare, adds a read fault and
  // changes no entry. A single byte fails before any warning.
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
    // A case expects success exactly when it expects entries; first 1, last 0 stands for none.
    EXPECT_EQ(ok, c.first <= c.last) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    for (int i = 0; i < 256; ++i) {
      // Entries outside first..last must keep kSentinel, since a partial load writes only its own
      // range.
      Rgb want = i >= c.first && i <= c.last ? plt_entry(i) : kSentinel;
      ASSERT_EQ(dest[size_t(i)], want) << c.what << ": entry " << i;
    }
    EXPECT_FALSE(fault_left_to_run(f.rt)) << c.what;
    EXPECT_TRUE(f.rt.open_files.empty()) << c.what;
  }
}

TEST(LoadPalette, OpenFailuresAndPrefixes) {
  // When PALDIR is set, it goes before the name in place of INDIR, with no fallback to INDIR when
  // the file is missing there. INDIR is used only when PALDIR is empty. The open messages have no
  // line end, and the empty-name message keeps its trailing space.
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
    // Every case gets the same three files, so only the directories decide which one is found.
    f.fs.put("IN\\GAME.PAL", std::vector<uint8_t>(768, 1));
    f.fs.put("PAL\\GAME.PAL", std::vector<uint8_t>(768, 1));
    f.fs.put("PAL\\GAME.PLT", plt_file(0, 255));
    f.rt.indir = c.indir;
    f.rt.paldir = c.paldir;
    Palette dest = filled(kSentinel);
    bool ok = load_palette(f.rt, c.name, c.default_ext, dest, PltRange::full_required);
    EXPECT_EQ(ok, *c.message == 0) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    // On success only the result and the silent console are checked.
    if (!ok) {
      EXPECT_EQ(dest, filled(kSentinel)) << c.what;
    }
  }
}

TEST(LoadTargetPal, ReadsUnderIndirOnly) {
  // load_target_pal puts INDIR before the name and never PALDIR, and reads any extension but .plt
  // as .pal. It also needs a .plt of the full range even without partial mode, and its messages
  // name the path as built, such as IN\PART.PLT.
  struct Case {
    const char* what;
    const char* name;
    const char* message;  // empty when the load succeeds
  } cases[] = {
      {"default .pal under INDIR", "GAME", ""},
      {"another extension is read as .pal", "GAME.TXT", ""},
      {"a .plt file is read as one", "GAME.PLT", ""},
      {"a .plt file of part of the range", "PART.PLT", "Error: Not full pallette file: IN\\PART.PLT\n"},
      {"PALDIR is not used", "OTHER", "Error opening file IN\\OTHER.pal"},
      {"short file", "SHORT", "Error: Read fault file: IN\\SHORT.pal\n"},
      {"empty name", "", "Error: Empty filename "},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::vector<uint8_t> pal(768, 0);
    pal[0] = 63, pal[1] = 0, pal[2] = 32;
    f.fs.put("IN\\GAME.PAL", pal);
    f.fs.put("IN\\GAME.TXT", pal);
    // A .plt with range 0..255 and entry 0 = (252, 0, 128) as 8-bit colours, padded to 771 bytes.
    // This is what the .pal bytes 63, 0, 32 give after scaling, so dest[0] is the same for either
    // kind.
    std::vector<uint8_t> plt = {0, 255, 252, 0, 128};
    plt.resize(2 + 768 + 1, 0);
    f.fs.put("IN\\GAME.PLT", plt);
    // Last index 254 turns PART.PLT into a 0..254 range.
    plt[1] = 254;
    f.fs.put("IN\\PART.PLT", plt);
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
    EXPECT_FALSE(fault_left_to_run(f.rt)) << c.what;
    EXPECT_TRUE(f.rt.open_files.empty()) << c.what;
  }
}

// A fault belongs to its file: another file of the run with a fault nobody
// collected yet does not fail a palette load, and keeps its fault.
TEST(LoadPalette, AnotherFilesFaultIsNotThePalettes) {
  Fixture f;
  f.fs.put("GAME.PAL", std::vector<uint8_t>(768, 1));
  f.fs.put("GAME.PLT", plt_file(0, 255));
  // Nine bytes, so the 32-byte read below comes up short and leaves a fault on OTHER.DAT.
  f.fs.put("OTHER.DAT", "too short");
  File other(f.rt);
  ASSERT_TRUE(other.open_read("OTHER.DAT"));
  uint8_t buffer[32];
  ASSERT_LT(read_block(other, buffer, sizeof buffer), sizeof buffer);
  for (const char* name : {"GAME.PAL", "GAME.PLT"}) {
    Palette dest = filled(kSentinel);
    // GAME.PLT is read as .plt by its own extension despite the .pal default.
    EXPECT_TRUE(load_palette(f.rt, name, ".pal", dest, PltRange::full_required)) << name;
  }
  EXPECT_EQ(f.console.text(), "");
  // The fault is still reported for OTHER.DAT after both loads, so the loaders neither failed on
  // it nor cleared it.
  EXPECT_EQ(io_failed(other), 1) << "the short read was taken from its file";
}

// What is written loads back: a ".plt" with every colour as it was, a ".pal"
// with each component rounded down to a multiple of 4.
TEST(WritePalette, LayoutAndLoadingBack) {
  Palette palette;
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 + 3)};
  // Low bits set in every component show the .pal rounding: 255 >> 2 = 63, 128 >> 2 = 32, 7 >> 2 =
  // 1.
  palette[3] = Rgb{255, 128, 7};
  struct Case {
    PaletteFileKind kind;
    const char* name;
    // A .plt has two index bytes, 768 colour bytes and one trailer byte, 771 in all; a .pal has
    // the 768 alone.
    size_t size;
  } cases[] = {{PaletteFileKind::plt, "OUT.PLT", 771}, {PaletteFileKind::pal, "OUT.PAL", 768}};
  for (const Case& c : cases) {
    Fixture f;
    File out(f.rt);
    ASSERT_TRUE(out.create(c.name));
    write_palette(out, palette, c.kind);
    // close reports whether the bytes reached the file, so the layout is checked only after it
    // succeeds.
    ASSERT_TRUE(out.close()) << c.name;
    const std::vector<uint8_t>& bytes = *f.fs.get(c.name);
    ASSERT_EQ(bytes.size(), c.size) << c.name;
    if (c.kind == PaletteFileKind::plt) {
      EXPECT_EQ(bytes[0], 0);
      EXPECT_EQ(bytes[1], 255);
      EXPECT_EQ(bytes[770], 0);
      // Entry 3 of a .plt sits at 2 + 3 * 3 = 11..13, unchanged.
      EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 11, bytes.begin() + 14), (std::vector<uint8_t>{255, 128, 7}));
    } else {
      // Entry 3 of a .pal sits at 9..11, each component shifted right by 2.
      EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 9, bytes.begin() + 12), (std::vector<uint8_t>{63, 32, 1}));
    }
    Palette back = filled(kSentinel);
    // The .plt default is passed for both, so OUT.PAL loading as .pal shows that the name's own
    // extension decides.
    ASSERT_TRUE(load_palette(f.rt, c.name, ".plt", back, PltRange::full_required)) << f.console.text();
    for (size_t i = 0; i < palette.size(); ++i) {
      const Rgb& want = palette[i];
      // Clearing the low two bits gives what the .pal round trip yields: 255 becomes 252 = 63 * 4.
      const Rgb rounded{uint8_t(want.red & ~3), uint8_t(want.green & ~3), uint8_t(want.blue & ~3)};
      ASSERT_EQ(back[i], c.kind == PaletteFileKind::plt ? want : rounded) << c.name << " entry " << i;
    }
  }
}

}  // namespace
}  // namespace kit
