// Game files built with a palette, dumped with a palette and rebuilt from the
// makefile the dump wrote come back byte for byte; a picture edited in a few
// pixels comes back changed in those pixels only.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codecs/picture_file.h"
#include "common/names.h"
#include "sprdump/sprdump.h"
#include "sprpack/sprpack.h"
#include "support/delt_files.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/tool_runs.h"

namespace kit {
namespace {

using testing::Bytes;
using testing::ToolRuns;

// The game's palette: the built-in one, whose colours 1..31 (the light
// colours, and 24..31 never chosen) repeat or lie near colours above 31, so
// converting them again would move them.
Bytes game_pal() {
  Bytes b;
  for (const Rgb& c : default_palette())
    b.insert(b.end(), {uint8_t(c.red / 4), uint8_t(c.green / 4), uint8_t(c.blue / 4)});
  return b;
}
Bytes game_plt() {
  Bytes b = {0, 255};
  for (const Rgb& c : default_palette()) b.insert(b.end(), {c.red, c.green, c.blue});
  b.push_back(0);
  return b;
}

// A picture as an artist draws it: its own palette, half of whose colours
// are the game's (light colours and reserved ones among them) and half of
// which are not, and pixels of every index, colour 0 among them.
Picture art(uint16_t width, uint16_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  Picture p;
  p.resize(width, height);
  for (size_t c = 0; c < 256; ++c) {
    p.palette[c] = c % 2 == 0 ? default_palette()[(c * 7) % 256] : Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
  }
  p.palette[0] = default_palette()[0];
  for (uint8_t& px : p.pixels) px = uint8_t(rng() % 5 == 0 ? 0 : rng());
  return p;
}

// A picture already in the game's colours, using every index once at least.
Picture every_index(uint16_t width, uint16_t height) {
  Picture p;
  p.resize(width, height);
  p.palette = default_palette();
  for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i * 13);
  return p;
}

// The sprite of four cells, one for each PAL= setting.
constexpr const char* kSprite =
    "WAX OUT\r\nPAL GAME.PAL\r\nWAXES 1\r\n0: SEQ8=0,0,0,0,0,0,0,0 FR=8\r\nSEQS 1\r\n0: FRAMES=0,1,2,3\r\n"
    "FRAMES 4\r\n0: CELL=0\r\n1: CELL=1\r\n2: CELL=2\r\n3: CELL=3\r\n"
    "CELLS 4\r\n0: BMP=ART0 PAL=0\r\n1: BMP=ART1 PAL=1\r\n2: BMP=ART2 PAL=2\r\n3: BMP=ART3 PAL=3\r\n";

bool picture_name(const std::string& name) {
  const std::string ext = lower_string(extension_of(name));
  return ext == ".bmp" || ext == ".pcx" || ext == ".png";
}

struct Tools : ToolRuns {
  Tools() {
    fs.put("GAME.PAL", game_pal());
    fs.put("GAME.PLT", game_plt());
    for (uint32_t i = 0; i < 4; ++i) {
      fs.put("ART" + std::to_string(i) + ".BMP", testing::make_bmp(art(uint16_t(23 + i * 5), uint16_t(17 + i), i + 1)));
    }
    fs.put("ALL.BMP", testing::make_bmp(every_index(40, 13)));
  }
  void save(const std::string& name, const Picture& picture) {
    StringConsole quiet;
    RunContext rt(quiet, fs);
    File f(rt);
    ASSERT_TRUE(f.create(name)) << name;
    const std::string ext = lower_string(extension_of(name));
    const PictureKind kind = ext == ".pcx" ? PictureKind::pcx : ext == ".png" ? PictureKind::png : PictureKind::bmp;
    ASSERT_TRUE(save_picture_output(rt, f, picture, kind, false)) << name;
  }
  std::set<std::string> names() const {
    std::vector<std::string> all = fs.names();
    return {all.begin(), all.end()};
  }
};

struct Case {
  const char* name;
  std::string makefile;                          // texpack's (or sprpack's) makefile that builds the game file
  std::vector<std::vector<std::string>> pack{};  // texpack command lines instead of a makefile
  const char* game = "OUT.BM";
  std::vector<std::string> dump{};  // texdump's (sprdump's) command line
  std::vector<std::string> rebuild = {"/M", "out.txt"};
  bool sprite = false;
};

TEST(RoundTrip, RebuildsTheSameFileAndKeepsEdits) {
  const Case cases[] = {
      {"BM", "SIMPLE OUT.BM\r\nart0.bmp GAME.PAL\r\n", {}, "OUT.BM", {"/M", "OUT.BM", "GAME.PAL"}},
      {"BM /1 /l", "SIMPLE OUT.BM\r\nart1.bmp /1 /l GAME.PAL\r\n", {}, "OUT.BM", {"/M", "OUT.BM", "GAME.PAL"}},
      {"BM /2 /t, PNG",
       "SIMPLE OUT.BM\r\nart2.bmp /2 /t GAME.PAL\r\n",
       {},
       "OUT.BM",
       {"/M", "OUT.BM", "PIC.PNG", "GAME.PAL"}},
      {"BM /t /s, PCX",
       "SIMPLE OUT.BM\r\nart3.bmp /t /s GAME.PAL\r\n",
       {},
       "OUT.BM",
       {"/M", "/X", "OUT.BM", "GAME.PAL"}},
      {"BM of every index, built without a palette, dumped with one",
       "SIMPLE OUT.BM\r\nall.bmp /t\r\n",
       {},
       "OUT.BM",
       {"/M", "OUT.BM", "GAME.PAL"}},
      {"BM from the command line, /l",
       "",
       {{"/l", "art0.bmp", "OUT.BM", "GAME.PAL"}},
       "OUT.BM",
       {"/M", "OUT.BM", "GAME.PAL"}},
      {"ANIMATED",
       "ANIMATED OUT.BM 3 7\r\nart0.bmp /t GAME.PAL\r\nart1.bmp /l GAME.PAL\r\nart2.bmp /s GAME.PAL\r\n",
       {},
       "OUT.BM",
       {"/M", "OUT.BM", "GAME.PAL"}},
      {"SWITCH", "SWITCH OUT.BM\r\nart0.bmp /l /t GAME.PAL\r\nall.bmp\r\n", {}, "OUT.BM", {"/M", "OUT.BM", "GAME.PAL"}},
      {"FME", "FRAME OUT.FME 3 -4\r\nart1.bmp /l GAME.PAL\r\n", {}, "OUT.FME", {"/M", "OUT.FME", "GAME.PAL"}},
      {"FME /u /s", "FRAME OUT.FME\r\nart2.bmp /u /s GAME.PAL\r\n", {}, "OUT.FME", {"/M", "OUT.FME", "GAME.PAL"}},
      {"DELT /0=7",
       "",
       {{"/d", "/0=7", "art0.bmp", "OUT.DLT", "GAME.PLT"}},
       "OUT.DLT",
       {"/0=7", "/M", "OUT.DLT", "GAME.PLT"},
       {"/0=7", "/M", "out.txt"}},
      {"DELT /s /0=0",
       "",
       {{"/d", "/s", "/0=0", "art3.bmp", "OUT.DLT", "GAME.PLT"}},
       "OUT.DLT",
       {"/0=0", "/M", "OUT.DLT", "GAME.PLT"},
       {"/0=0", "/M", "out.txt"}},
      {"ANIM /0=200",
       "ANIM OUT.ANM 3\r\nart0.bmp GAME.PLT\r\nart1.bmp GAME.PLT\r\nall.bmp GAME.PLT\r\n",
       {},
       "OUT.ANM",
       {"/0=200", "/M", "OUT.ANM", "GAME.PLT"},
       {"/0=200", "/M", "out.txt"}},
      {"WAX, PAL=0..3", kSprite, {}, "OUT.wax", {"/M", "OUT.wax", "CELL.BMP", "GAME.PAL"}, {"out.txt"}, true},
      {"WAX, PAL=0..3, PNG", kSprite, {}, "OUT.wax", {"/M", "OUT.wax", "CELL.PNG", "GAME.PAL"}, {"out.txt"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tools run;
    // The game file, built with the palette.
    if (c.sprite) {
      run.fs.put("PACK.TXT", c.makefile);
      ASSERT_EQ(run.sprpack({"pack.txt"}), 0) << run.console.text();
    } else if (!c.makefile.empty()) {
      run.fs.put("PACK.TXT", c.makefile);
      const std::string bg = c.rebuild.size() == 3 ? c.rebuild[0] : "/0=0";
      ASSERT_EQ(run.texpack({bg, "/M", "pack.txt"}), 0) << run.console.text();
    }
    for (const std::vector<std::string>& line : c.pack) ASSERT_EQ(run.texpack(line), 0) << run.console.text();
    const Bytes original = run.file(c.game);
    ASSERT_FALSE(original.empty());

    // Dumped with the palette: pictures and a makefile.
    const std::set<std::string> before = run.names();
    ASSERT_EQ(c.sprite ? run.sprdump(c.dump) : run.texdump(c.dump), 0) << run.console.text();
    std::vector<std::string> written, pictures;
    for (const std::string& name : run.names()) {
      if (before.count(name)) continue;
      written.push_back(name);
      if (picture_name(name)) pictures.push_back(name);
    }
    ASSERT_FALSE(pictures.empty());
    std::map<std::string, Bytes> dumped;
    for (const std::string& name : pictures) dumped[name] = run.file(name);

    auto rebuild = [&] {
      run.fs.remove(c.game);
      const int code = c.sprite ? run.sprpack(c.rebuild) : run.texpack(c.rebuild);
      EXPECT_EQ(code, 0) << run.console.text() << run.fs.text("out.txt");
    };
    rebuild();
    EXPECT_TRUE(run.file(c.game) == original) << run.fs.text("out.txt");

    // Nine pixels of the first picture take other colours, light and
    // reserved ones among them (never colour 0 or a background colour, which
    // some formats leave out).
    const std::string edited_name = pictures.front();
    Picture edited;
    ASSERT_TRUE(run.load(edited_name, edited));
    const uint8_t colours[] = {5, 27, 40, 77, 130, 200, 250, 9, 31};
    for (size_t k = 0; k < std::size(colours); ++k) {
      uint8_t& px = edited.pixels[(k * 37) % edited.pixels.size()];
      px = px == colours[k] ? uint8_t(colours[k] + 1) : colours[k];
    }
    run.save(edited_name, edited);
    rebuild();

    // Dumped again: the edited picture comes back as edited, the others as
    // they were.
    for (const std::string& name : written) run.fs.remove(name);
    ASSERT_EQ(c.sprite ? run.sprdump(c.dump) : run.texdump(c.dump), 0) << run.console.text();
    Picture again;
    ASSERT_TRUE(run.load(edited_name, again));
    EXPECT_TRUE(again.pixels == edited.pixels);
    EXPECT_TRUE(again.palette == edited.palette);
    for (const std::string& name : pictures) {
      if (name != edited_name) {
        EXPECT_TRUE(run.file(name) == dumped[name]) << name;
      }
    }
  }
}

// An LFD's DELT members, taken out of the LFD, dumped with the palette and
// put back: the LFD comes back the same.
TEST(RoundTrip, LfdWithMembersDumpedWithAPalette) {
  Tools run;
  ASSERT_EQ(run.texpack({"/d", "/0=5", "art1.bmp", "BRIEF.DLT", "GAME.PLT"}), 0) << run.console.text();
  // Built without a palette: every index, the reserved ones included.
  ASSERT_EQ(run.texpack({"/d", "/0=5", "all.bmp", "TITLE.DLT"}), 0) << run.console.text();
  run.fs.put("PACK.TXT", "LFD OUT.LFD 3\r\nBRIEF.DLT\r\nTITLE.DLT\r\nGAME.PLT\r\n");
  ASSERT_EQ(run.texpack({"/M", "pack.txt"}), 0) << run.console.text();
  const Bytes original = run.file("OUT.LFD");
  ASSERT_FALSE(original.empty());

  ASSERT_EQ(run.texdump({"/M", "/L", "OUT.LFD", "PARTS"}), 0) << run.console.text();
  for (const char* member : {"brief", "title"}) {
    const std::string file = std::string("PARTS\\") + member + ".dlt";
    ASSERT_TRUE(run.has(file)) << file;
    ASSERT_EQ(run.texdump({"/0=5", "/M", file, std::string(member) + ".bmp", "GAME.PLT"}), 0) << run.console.text();
    run.fs.remove(file);
    ASSERT_EQ(run.texpack({"/0=5", "/M", std::string(member) + ".txt"}), 0) << run.console.text();
    ASSERT_TRUE(run.has(std::string(member) + ".dlt"));
    run.fs.put(file, run.file(std::string(member) + ".dlt"));
  }
  run.fs.remove("OUT.LFD");
  ASSERT_EQ(run.texpack({"/M", "out.txt"}), 0) << run.console.text();
  EXPECT_TRUE(run.file("OUT.LFD") == original);
}

}  // namespace
}  // namespace kit
