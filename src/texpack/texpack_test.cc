/*
 * Runs texpack against an in-memory file system and checks its console text, exit codes and the
 * bytes of the files it writes. Each case builds a fresh Tool, puts its input pictures and
 * palettes into the tool's file system, runs one argument list and then reads the console and the
 * outputs. The checks cover output naming, header fields, pixel order, palette conversion, failure
 * clean-up, write faults, the equality of command-line and makefile jobs, and the see-through
 * warning.
 */
#include "texpack/texpack.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/little_endian.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/tool_runs.h"
#include "support/write_faults.h"

namespace kit {
namespace {

using testing::u16;
using testing::u32;

using testing::Bytes;

// Keeps the exit code of the latest run so that checks made after the call can still read it.
struct Tool : testing::ToolRuns {
  int exit_code = -1;

  int operator()(const std::vector<std::string>& args) {
    exit_code = texpack(args);
    return exit_code;
  }
};

TEST(Texpack, UsageTextWithoutFileExitsZero) {
  Tool run;
  EXPECT_EQ(run({}), 0);
  // rfind at position 0 can only match at the start, so this checks that the usage text opens with
  // these lines.
  EXPECT_EQ(run.console.text().rfind("TEXPACK - converts Windows 256 color BMP or PCX into diffrenet Orvanta\n"
                                     "graphics file format\n",
                                     0),
            0u);
  EXPECT_NE(run.console.text().find("\n\n/M - File1 is a makefile (see BMPORV.TXT and MAKEFILE.TXT)\n"),
            std::string::npos);
  EXPECT_NE(run.console.text().find("\nExamples:\n"), std::string::npos);
  EXPECT_TRUE(run.fs.names().empty());
}

TEST(Texpack, SingleBmJobs) {
  struct Case {
    std::vector<std::string> args;
    const char* output;
    const char* console;
    uint8_t transparency;
    uint16_t compression;
  } cases[] = {
      {{"PIC.BMP"}, "pic.bm", "Writing pic.bm: Uncompressed\n", 0x36, 0},
      {{"/t", "pic.bmp"}, "pic.bm", "Writing pic.bm: Transparent, Uncompressed\n", 0x3E, 0},
      {{"/1/2", "pic.bmp", "out"}, "OUT.bm", "Writing OUT.bm: Coding 2\n", 0x36, 2},
      {{"pic.bmp/1", "x.bm"}, "X.BM", "Writing X.BM: Coding 1\n", 0x36, 1},
      {{"/b/f", "pic.bmp", "y.fme"}, "Y.FME", "Writing Y.FME: Uncompressed\n", 0x36, 0},
  };
  for (const Case& c : cases) {
    Tool run;
    run.fs.put("pic.bmp", testing::make_bmp(testing::sample_picture(64, 64)));
    EXPECT_EQ(run(c.args), 0) << run.console.text();
    EXPECT_EQ(run.console.text(), c.console);
    const Bytes& bm = run.file(c.output);
    ASSERT_GE(bm.size(), 32u) << c.output;
    EXPECT_EQ(u32(bm, 0), 0x1E204D42u);
    EXPECT_EQ(u16(bm, 4), 64);
    EXPECT_EQ(u16(bm, 6), 64);
    EXPECT_EQ(bm[12], c.transparency);
    EXPECT_EQ(bm[13], 6);
    EXPECT_EQ(u16(bm, 14), c.compression);
    // Only uncompressed output has a known length: the 32-byte header plus one byte a pixel, 64 *
    // 64 = 4096.
    if (c.compression == 0) {
      EXPECT_EQ(bm.size(), 32u + 4096u);
    }
  }
}

TEST(Texpack, PlainColumnsAreStoredBottomUp) {
  Tool run;
  Picture p = testing::sample_picture(5, 3);
  run.fs.put("P.BMP", testing::make_bmp(p));
  ASSERT_EQ(run({"P.BMP"}), 0);
  const Bytes& bm = run.file("p.bm");
  ASSERT_EQ(bm.size(), 32u + 15u);
  for (size_t x = 0; x < 5; ++x) {
    for (size_t y = 0; y < 3; ++y) {
      // Pixels follow the header column by column, 3 bytes a column here: pixel (1, 2) is byte 32
      // + 3 + 2 = 37.
      EXPECT_EQ(bm[32 + x * 3 + y], p.at(x, y)) << x << "," << y;
    }
  }
}

TEST(Texpack, PaletteNamedInSecondPlaceConvertsThePicture) {
  // A second name ending in .PAL or .PLT is taken as the target palette, not as the output name.
  for (const char* second : {"GAME.PAL", "game.plt"}) {
    Tool run;
    Picture p = testing::sample_picture(8, 8);
    run.fs.put("PIC.BMP", testing::make_bmp(p));
    run.fs.put("GAME.PAL", Bytes(768, 63));  // every colour white
    Bytes plt = {0, 255};
    // The PLT file is two leading bytes followed by 768 colour bytes, all set alike.
    plt.resize(2 + 768, 252);
    run.fs.put("GAME.PLT", plt);
    ASSERT_EQ(run({"PIC.BMP", second}), 0) << run.console.text();
    EXPECT_EQ(run.console.text(), "Converting palette...\nWriting pic.bm: Uncompressed\n");
    // All colours are equal, so every pixel takes the first candidate: 0,
    // or 32 with /S.
    const Bytes bm = run.file("pic.bm");
    ASSERT_EQ(bm.size(), 32u + 64u);
    for (size_t i = 32; i < bm.size(); ++i) EXPECT_EQ(bm[i], 0) << i;
    ASSERT_TRUE(run.fs.remove("pic.bm"));  // a made-up name never replaces
    ASSERT_EQ(run({"/s", "PIC.BMP", second}), 0);
    const Bytes solid = run.file("pic.bm");
    ASSERT_EQ(solid.size(), 32u + 64u);
    for (size_t i = 32; i < solid.size(); ++i) EXPECT_EQ(solid[i], 32) << i;
  }
}

TEST(Texpack, FailuresLeaveNoOutputAndExitOne) {
  struct Case {
    std::vector<std::string> args;
    const char* console;
  } cases[] = {
      {{"NONE.BMP"}, "Error opening file NONE.BMP"},
      {{"NONE"}, "Error opening file NONE.bmp"},
      {{"PIC.BMP", "NONE.PAL"}, "Error opening file NONE.PAL"},
      {{"TEXT.BMP"}, "Error: Not a BMP file: TEXT.BMP\n"},
      {{"/2", "WIDE.BMP"},
       "Writing wide.bm: Coding 2\nError: width>6000 - can't write compressed BM file: wide.bm\n"
       "Deleting wide.bm\n"},
  };
  for (const Case& c : cases) {
    Tool run;
    run.fs.put("PIC.BMP", testing::make_bmp(testing::sample_picture(4, 4)));
    run.fs.put("TEXT.BMP", std::string_view("hello, this is not a picture at all"));
    run.fs.put("WIDE.BMP", testing::make_bmp(testing::sample_picture(6001, 1)));
    // Counting the names before the run shows that a failed run leaves no new file behind.
    size_t files = run.fs.names().size();
    EXPECT_EQ(run(c.args), 1) << c.args[0];
    EXPECT_EQ(run.console.text(), c.console);
    EXPECT_EQ(run.fs.names().size(), files) << "an output was left behind";
  }
}

// A bad "/0=#" is said and the job still done with background 0, but the run
// has not done all it was asked: it exits 1.
TEST(Texpack, BadBackgroundSwitchIsSaidAndFailsTheRun) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
    size_t delt_size;  // 10: background 0, nothing stored
  } cases[] = {
      {{"/D", "/0=300", "PIC.BMP", "OUT.DLT"}, "# of transparent color must be <=255\n", 10},
      {{"/0", "PIC.BMP", "OUT.DLT"}, "Invalid /0=# switch\n", 10},
      {{"PIC.BMP", "OUT.DLT", "/0=Q"}, "Invalid # of transparent color: Q\n", 10},
      {{"/0=-1", "PIC.BMP", "OUT.DLT"}, "# of transparent color must be <=255\n", 10},
      // Background 255: each row one strip of four 0s, run-coded in 2 bytes.
      {{"/0=$FF", "PIC.BMP", "OUT.DLT"}, "", 8 + 4 * (6 + 2) + 2},
  };
  for (const Case& c : cases) {
    Tool run;
    Picture blank = testing::sample_picture(4, 4);
    // With every pixel 0, background 0 leaves nothing to store, so the size shows which background
    // was used.
    std::fill(blank.pixels.begin(), blank.pixels.end(), uint8_t{0});
    run.fs.put("PIC.BMP", testing::make_bmp(blank));
    // The exit code is 1 exactly when a message is expected, and the job is still written either
    // way.
    EXPECT_EQ(run(c.args), *c.message ? 1 : 0) << c.message;
    EXPECT_EQ(run.console.text(), std::string(c.message) + "Writing OUT.DLT\n");
    EXPECT_EQ(run.file("OUT.DLT").size(), c.delt_size) << c.message;
  }
}

TEST(Texpack, EveryWriteFaultIsReportedAndTheOutputDeleted) {
  for (int compression = 0; compression <= 2; ++compression) {
    // The lambda returns false when the run finished with fewer than k writes, so the fault was
    // never hit; otherwise it checks the report, the exit code and the deletion.
    testing::every_write_fails([&](int k) {
      Tool run;
      run.fs.put("PIC.BMP", testing::make_bmp(testing::sample_picture(40, 30)));
      run.fs.fail_write_at(k);
      // A 64-byte transfer buffer splits the output into many writes, so a fault can land on each
      // of them.
      run.io_buffer = 64;
      std::vector<std::string> args = {"PIC.BMP"};
      // Compression 0 passes no switch; 1 and 2 put "/1" or "/2" in front of the file name.
      if (compression) args.insert(args.begin(), "/" + std::to_string(compression));
      int code = run(args);
      if (run.fs.writes() < k) {
        EXPECT_EQ(code, 0);
        return false;
      }
      EXPECT_EQ(code, 1) << k;
      EXPECT_NE(run.console.text().find("Error: Write fault file: pic.bm\nDeleting pic.bm\n"), std::string::npos)
          << run.console.text();
      EXPECT_FALSE(run.fs.exists("pic.bm"));
      return true;
    });
  }
}

// A builder is fed alike by the command line and by a makefile block: the
// same picture, palette and switches make the same file.
TEST(Texpack, CommandLineAndMakefileBuildTheSameFile) {
  struct Case {
    std::vector<std::string> args;  // the command line
    const char* block;              // the makefile block that asks for the same
    const char* output;
  } cases[] = {
      {{"/t/2", "PIC.BMP", "OUT.BM", "GAME.PAL"}, "SIMPLE OUT.BM\r\nPIC GAME /T /2\r\n", "OUT.BM"},
      {{"/1/l", "PIC.BMP", "OUT.BM", "GAME.PAL"}, "SIMPLE OUT.BM\r\nPIC GAME /1 /L\r\n", "OUT.BM"},
      {{"/f", "PIC.BMP", "OUT.FME", "GAME.PAL"}, "FRAME OUT.FME\r\nPIC GAME\r\n", "OUT.FME"},
      {{"/u/s", "PIC.BMP", "OUT.FME", "GAME.PAL"}, "FRAME OUT.FME\r\nPIC GAME /U /S\r\n", "OUT.FME"},
      {{"/d/s", "PIC.BMP", "OUT.DLT", "GAME.PLT"}, "DELT OUT.DLT\r\nPIC GAME /S\r\n", "OUT.DLT"},
  };
  Bytes pal(768);
  // Values are reduced mod 64 so that every component stays within the 6-bit range of a PAL file.
  for (size_t i = 0; i < pal.size(); ++i) pal[i] = uint8_t((i * 37) % 64);
  Bytes plt = {0, 255};
  // The PLT gets the same two leading bytes as in the palette test, then 768 varied bytes.
  for (size_t i = 0; i < 768; ++i) plt.push_back(uint8_t((i * 53) % 256));
  for (const Case& c : cases) {
    Bytes made[2];
    for (int by_makefile = 0; by_makefile < 2; ++by_makefile) {
      Tool run;
      run.fs.put("PIC.BMP", testing::make_bmp(testing::sample_picture(9, 7, 3)));
      run.fs.put("GAME.PAL", pal);
      run.fs.put("GAME.PLT", plt);
      run.fs.put("MAKE.TXT", std::string_view(c.block));
      // Makefile lines end in CR LF, and the block's first line names the kind and the output
      // while the second gives picture, palette and switches.
      EXPECT_EQ(by_makefile ? run({"/m", "MAKE.TXT"}) : run(c.args), 0) << c.block << run.console.text();
      made[by_makefile] = run.file(c.output);
    }
    // Without this check two missing outputs would compare equal and the case would pass.
    ASSERT_FALSE(made[0].empty()) << c.block;
    EXPECT_EQ(made[0], made[1]) << c.block;
  }
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

// See-through pixels are those that end up as colour 0 of the target
// palette. A picture whose see-through parts are painted magenta at index 0
// loses them in a conversion to a palette whose colour 0 is black: that is
// said, once, and the file is still made as asked.
TEST(Texpack, SeeThroughLostInAConversionIsSaid) {
  Picture p = testing::sample_picture(8, 4, 2);
  for (Rgb& c : p.palette) c = Rgb{120, 120, 120};
  p.palette[0] = Rgb{255, 0, 255};
  // Every third pixel is set to index 0, the colour that should stay see-through.
  for (size_t i = 0; i < p.pixels.size(); i += 3) p.pixels[i] = 0;
  Bytes game(768, 0);  // colour 0 black, colour 200 magenta, the rest grey
  for (size_t c = 1; c < 256; ++c) game[3 * c] = game[3 * c + 1] = game[3 * c + 2] = 30;
  // Bytes 600 to 602 are colour 200 (3 * 200 = 600), set to 6-bit magenta, the closest match for
  // the picture's magenta index 0.
  game[600] = 63, game[601] = 0, game[602] = 63;
  const std::string lost =
      "No see-through pixels in OUT.BM: the picture's colour 0 became colour 200 of the palette, and only colour 0 "
      "is see-through";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* makefile;
    std::string warning;  // the line expected, or empty
  } cases[] = {
      {"a transparent texture", {"/t", "PIC.BMP", "OUT.BM", "GAME.PAL"}, nullptr, "Warning: " + lost + "\n"},
      {"an opaque texture needs none", {"PIC.BMP", "OUT.BM", "GAME.PAL"}, nullptr, ""},
      {"solid asks for none", {"/t/s", "PIC.BMP", "OUT.BM", "GAME.PAL"}, nullptr, ""},
      {"a frame",
       {"/f", "PIC.BMP", "OUT.FME", "GAME.PAL"},
       nullptr,
       "Warning: No see-through pixels in OUT.FME: the picture's colour 0 became colour 200 of the palette, and only "
       "colour 0 is see-through\n"},
      {"in a makefile", {"/m", "MK.TXT"}, "SIMPLE OUT.BM\r\nPIC GAME /T\r\n", "Warning: " + lost + " line: 2\n"},
  };
  for (const Case& c : cases) {
    Tool run;
    run.fs.put("PIC.BMP", testing::make_bmp(p));
    run.fs.put("GAME.PAL", game);
    if (c.makefile) run.fs.put("MK.TXT", std::string_view(c.makefile));
    // The lost see-through is only a warning: every case must still exit 0.
    EXPECT_EQ(run(c.args), 0) << c.name << run.console.text();
    const std::string& text = run.console.text();
    if (c.warning.empty()) {
      EXPECT_EQ(text.find("see-through"), std::string::npos) << c.name << text;
    } else {
      EXPECT_NE(text.find(c.warning), std::string::npos) << c.name << text;
      // The second "see-through" of the warning lies well over 60 characters into it, so rfind
      // finds the first one in the warning; the two positions match only when nothing mentions
      // see-through before the warning.
      EXPECT_EQ(text.find("see-through"), text.rfind("see-through", text.find(c.warning) + 60)) << "said once";
    }
  }
  // Painted in the colour that becomes colour 0, the see-through parts stay.
  p.palette[0] = Rgb{0, 0, 0};
  Tool run;
  run.fs.put("PIC.BMP", testing::make_bmp(p));
  run.fs.put("GAME.PAL", game);
  EXPECT_EQ(run({"/t", "PIC.BMP", "OUT.BM", "GAME.PAL"}), 0);
  EXPECT_EQ(run.console.text().find("see-through"), std::string::npos) << run.console.text();
}

}  // namespace
}  // namespace kit
