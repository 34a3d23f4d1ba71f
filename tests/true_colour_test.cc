// True-colour pictures (RGB and RGBA PNGs, 24-bit BMPs) through the programs:
// onto the target palette where one is named, refused where none is.
#include <gtest/gtest.h>
#include <spng.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "palgrab/palgrab.h"
#include "sprpack/sprpack.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/tool_runs.h"

namespace kit {
namespace {

using testing::Bytes;

constexpr uint16_t kWidth = 6, kHeight = 4;

// A sprite of one cell; the cell's line follows.
constexpr const char* kSprite =
    "WAX OUT\r\nPAL GAME.PAL\r\nWAXES 1\r\n0: SEQ8=0,0,0,0,0,0,0,0 FR=8\r\nSEQS 1\r\n0: FRAMES=0\r\n"
    "FRAMES 1\r\n0: CELL=0\r\nCELLS 1\r\n";

// A full ".plt" of distinct colours.
Palette game_palette() {
  Palette p;
  for (int i = 0; i < 256; ++i) p[size_t(i)] = Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
  return p;
}

Bytes plt_of(const Palette& p) {
  Bytes b = {0, 255};
  for (const Rgb& c : p) b.insert(b.end(), {c.red, c.green, c.blue});
  b.push_back(0);
  return b;
}

// The target index of each pixel, bottom line first: colours 32 and up, and
// pixel 5 transparent (colour 0).
uint8_t index_at(size_t i) { return i == 5 ? 0 : uint8_t(32 + (i * 37) % 224); }

// The same picture three ways: an indexed BMP in the game's colours, an RGBA
// PNG whose pixel 5 is fully transparent (its colour far from colour 0), and
// a 24-bit BMP.
struct Pictures {
  Bytes indexed, rgba_png, rgb_bmp;
  // A palette PNG of the same colours under other indexes, the transparent
  // pixel's colour magenta and marked transparent in tRNS.
  Bytes trns_png;
};

Pictures make_pictures() {
  const Palette game = game_palette();
  Picture indexed;
  indexed.resize(kWidth, kHeight);
  indexed.palette = game;
  Bytes rgba;
  for (size_t y = kHeight; y-- > 0;) {  // top line first
    for (size_t x = 0; x < kWidth; ++x) {
      const size_t i = y * kWidth + x;
      const Rgb c = game[index_at(i)];
      rgba.insert(rgba.end(), {c.red, c.green, c.blue, uint8_t(i == 5 ? 0 : 255)});
      if (i == 5) rgba[rgba.size() - 4] = 200;
    }
  }
  for (size_t i = 0; i < indexed.pixels.size(); ++i) indexed.pixels[i] = index_at(i);
  Bytes bmp(54, 0);
  const uint32_t stride = (kWidth * 3 + 3) / 4 * 4;
  bmp[0] = 'B', bmp[1] = 'M';
  put32(&bmp[2], 54 + stride * kHeight);
  put32(&bmp[10], 54);
  put32(&bmp[14], 40);
  put32(&bmp[18], kWidth);
  put32(&bmp[22], kHeight);
  put16(&bmp[26], 1);
  put16(&bmp[28], 24);
  for (size_t y = 0; y < kHeight; ++y) {  // bottom line first
    for (size_t x = 0; x < kWidth; ++x) {
      const Rgb c = game[index_at(y * kWidth + x)];
      bmp.insert(bmp.end(), {c.blue, c.green, c.red});
    }
    bmp.resize(54 + (y + 1) * stride, 0);
  }
  std::vector<Rgb> reversed(256);
  for (size_t t = 0; t < 256; ++t) reversed[255 - t] = game[t];
  reversed[255] = Rgb{252, 0, 252};
  Bytes alpha(256, 255);
  alpha[255] = 0;
  Bytes rows;
  for (size_t y = kHeight; y-- > 0;) {
    for (size_t x = 0; x < kWidth; ++x) rows.push_back(uint8_t(255 - index_at(y * kWidth + x)));
  }
  return {testing::make_bmp(indexed), testing::make_png(kWidth, kHeight, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, rgba), bmp,
          testing::make_png(kWidth, kHeight, SPNG_COLOR_TYPE_INDEXED, 8, rows, reversed, alpha)};
}

// Every program that takes a target palette makes of the true-colour picture,
// and of a palette PNG whose see-through colour is marked in tRNS, what it
// makes of the indexed one.
TEST(TrueColour, TakesTheTargetPaletteLikeAnIndexedPicture) {
  const Pictures pics = make_pictures();
  struct Case {
    const char* what;
    std::vector<std::string> args;  // texpack's; P.X stands for the picture
    std::string makefile;           // or a makefile naming P.X
    const char* output;
  } cases[] = {
      {"BM", {"/t", "P.X", "OUT.BM", "GAME.PLT"}, "", "OUT.BM"},
      {"FME", {"/f", "P.X", "OUT.FME", "GAME.PLT"}, "", "OUT.FME"},
      {"DELT", {"/d", "P.X", "OUT.DLT", "GAME.PLT"}, "", "OUT.DLT"},
      {"SIMPLE", {"/m", "MAKE.TXT"}, "SIMPLE OUT.BM\r\nP.X GAME.PLT /2 /t\r\n", "OUT.BM"},
      {"FRAME", {"/m", "MAKE.TXT"}, "FRAME OUT.FME\r\nP.X GAME.PLT\r\n", "OUT.FME"},
      {"ANIMATED", {"/m", "MAKE.TXT"}, "ANIMATED OUT.BM 2 5\r\nP.X GAME.PLT\r\nP.X GAME.PLT /t\r\n", "OUT.BM"},
      {"ANIM", {"/m", "MAKE.TXT"}, "ANIM OUT.ANM 1\r\nP.X GAME.PLT\r\n", "OUT.ANM"},
  };
  for (const Case& c : cases) {
    Bytes want;
    for (const char* ext : {".BMP", ".PNG", ".TCB", ".TRN"}) {
      testing::ToolRuns run;
      run.fs.put("GAME.PLT", plt_of(game_palette()));
      const std::string name = std::string("P") + ext;
      run.fs.put(name, ext[2] == 'M'   ? pics.indexed
                       : ext[2] == 'N' ? pics.rgba_png
                       : ext[2] == 'C' ? pics.rgb_bmp
                                       : pics.trns_png);
      std::vector<std::string> args = c.args;
      for (std::string& a : args) {
        if (a == "P.X") a = name;
      }
      std::string makefile = c.makefile;
      for (size_t at; (at = makefile.find("P.X")) != std::string::npos;) makefile.replace(at, 3, name);
      run.fs.put("MAKE.TXT", makefile);
      ASSERT_EQ(run.texpack(args), 0) << c.what << " " << name << ": " << run.console.text();
      if (want.empty()) {
        want = run.file(c.output);
        ASSERT_FALSE(want.empty()) << c.what;
      } else {
        EXPECT_EQ(run.file(c.output), want) << c.what << " from " << name;
      }
    }
  }
}

// Without a target palette a true-colour picture is refused in one line,
// exit code 1, and nothing is left written.
TEST(TrueColour, RefusedWithoutATargetPalette) {
  const Pictures pics = make_pictures();
  const std::string refusal = "Error: Picture has no palette; give a palette file to convert it to file: ";
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    std::string makefile;
    const char* output;
    std::string message = "";  // the whole console, when not the refusal
  } cases[] = {
      {"texpack", "texpack", {"P.PNG"}, "", "p.bm"},
      {"texpack, BMP", "texpack", {"/f", "P.TCB", "OUT.FME"}, "", "OUT.FME"},
      {"SIMPLE", "texpack", {"/m", "MAKE.TXT"}, "SIMPLE OUT.BM\r\nP.PNG\r\n", "OUT.BM"},
      {"ANIM", "texpack", {"/m", "MAKE.TXT"}, "ANIM OUT.ANM 1\r\nP.PNG\r\n", "OUT.ANM"},
      {"sprpack", "sprpack", {"MAKE.TXT"}, std::string(kSprite) + "0: BMP=P.PNG\r\n", "OUT.wax"},
      // palgrab, which takes no palette file, refuses them as it always has.
      {"palgrab", "palgrab", {"P.PNG"}, "", "P.plt", "P.PNG is not a 256 color BMP file\n"},
      {"palgrab, BMP", "palgrab", {"P.TCB"}, "", "P.plt", "P.TCB is not a 256 color BMP file\n"},
  };
  for (const Case& c : cases) {
    testing::ToolRuns run;
    run.fs.put("P.PNG", pics.rgba_png);
    run.fs.put("P.TCB", pics.rgb_bmp);
    run.fs.put("GAME.PAL", Bytes(768, 9));
    run.fs.put("MAKE.TXT", c.makefile);
    StringConsole console;
    int code = 0;
    const std::string program = c.program;
    if (program == "texpack") {
      code = run.texpack(c.args);
      console.write(run.console.text());
    } else if (program == "sprpack") {
      code = run_sprpack(c.args, console, run.fs);
    } else {
      code = run_palgrab(c.args, console, run.fs);
    }
    EXPECT_EQ(code, 1) << c.what;
    if (c.message.empty()) {
      EXPECT_NE(console.text().find(refusal), std::string::npos) << c.what << ": " << console.text();
    } else {
      EXPECT_EQ(console.text(), c.message) << c.what;
    }
    EXPECT_FALSE(run.has(c.output)) << c.what;
  }

  // With PAL= the sprite cell is converted.
  testing::ToolRuns run;
  run.fs.put("P.PNG", pics.rgba_png);
  run.fs.put("GAME.PAL", Bytes(768, 9));
  run.fs.put("MAKE.TXT", std::string(kSprite) + "0: BMP=P.PNG PAL=1\r\n");
  StringConsole console;
  EXPECT_EQ(run_sprpack({"MAKE.TXT"}, console, run.fs), 0) << console.text();
  EXPECT_TRUE(run.has("OUT.wax"));
}

// palgrab takes the palette of a palette PNG as it stands.
TEST(TrueColour, PalgrabTakesAPalettePng) {
  const Palette game = game_palette();
  Picture pic = testing::sample_picture(5, 5);
  pic.palette = game;
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt(console, fs);
  File out(rt);
  ASSERT_TRUE(out.create("P.PNG"));
  ASSERT_TRUE(save_picture(rt, out, pic, PictureKind::png, false));
  out.close();
  EXPECT_EQ(run_palgrab({"P.PNG"}, console, fs), 0) << console.text();
  EXPECT_EQ(*fs.get("P.plt"), plt_of(game));
}

}  // namespace
}  // namespace kit
