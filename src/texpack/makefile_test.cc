#include "texpack/makefile.h"

#include <gtest/gtest.h>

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

struct Tool : testing::ToolRuns {
  Tool() {
    fs.put("A.BMP", testing::make_bmp(testing::sample_picture(16, 16, 1)));
    fs.put("B.BMP", testing::make_bmp(testing::sample_picture(16, 16, 2)));
    fs.put("C.BMP", testing::make_bmp(testing::sample_picture(8, 4, 3)));
  }
  // Runs `text` as the makefile MAKE.TXT; returns the exit code.
  int operator()(std::string_view text) { return texpack_makefile(text); }
};

TEST(Makefile, ConsoleAndExitCode) {
  struct Case {
    const char* name;
    std::string text;
    const char* console;
    int exit_code;
  } cases[] = {
      {"simple, lower case", "simple out\r\na\r\n\r\n", "Writing OUT.bm: Uncompressed\n", 0},
      {"line feeds alone", "SIMPLE X.BM\nA.BMP /T\n\nSIMPLE Y.BM\nB /2\n",
       "Writing X.BM: Transparent, Uncompressed\nWriting Y.BM: Coding 2\n", 0},
      {"message keeps case and #", "MESSAGE ignored\r\nHello # world\r\n\r\nSIMPLE X.BM\r\nA\r\n",
       "Hello # world\n\nWriting X.BM: Uncompressed\n", 0},
      {"unknown keyword tries every line", "FOO BAR\r\nBAZ\r\n\r\nSIMPLE X.BM\r\nA\r\n",
       "Unrecongnized keyword: FOO line: 1\nUnrecongnized keyword: BAZ line: 2\nWriting X.BM: Uncompressed\n", 1},
      {"a byte-order mark is no part of the keyword", "\xEF\xBB\xBFSIMPLE X.BM\r\nA\r\n",
       "Writing X.BM: Uncompressed\n", 0},
      // A line longer than the kit takes is never cut into another name; the
      // block it is in writes nothing, and the makefile is not read further.
      {"a line too long",
       "SIMPLE X.BM\r\nA\r\n\r\nFILM F.FLM\r\n3.0\r\n" + std::string(5000, '>') + "\r\n\r\nSIMPLE Y.BM\r\nA\r\n",
       "Writing X.BM: Uncompressed\nWriting F.FLM\n"
       "Error: Line longer than 4096 characters, the makefile is not read further line: 6\nDeleting F.FLM\n",
       1},
      // Notepad's "Unicode": UTF-16 with its mark.
      {"UTF-16", std::string("\xFF\xFES\0I\0M\0P\0L\0E\0 \0X\0.\0B\0M\0\r\0\n\0A\0\r\0\n\0", 34),
       "Writing X.BM: Uncompressed\n", 0},
      // No block is passed over without a word.
      {"a block without its empty line", "ANIMATED F.BM 2 10\r\nA\r\nA\r\nSIMPLE W.BM\r\nA\r\n\r\n",
       "Writing F.BM: Animated, 2 frames, framerate=10\n"
       "Error: Skipped, no empty line ends the block before it: SIMPLE W.BM line: 4\n"
       "Error: Not taken by the block before it: A line: 5\n",
       1},
      // A complete block says which of its lines it did not take; a comment
      // is no line it leaves.
      {"a picture line too many", "SIMPLE X.BM\r\nA\r\n  b /t  \r\n\r\nSIMPLE Y.BM\r\nA\r\n",
       "Writing X.BM: Uncompressed\nError: Not taken by the block before it: b /t line: 3\nWriting Y.BM: "
       "Uncompressed\n",
       1},
      {"a comment after the block's lines", "SIMPLE X.BM\r\nA\r\n  # the wall\r\n\r\n", "Writing X.BM: Uncompressed\n",
       0},
      {"a line of blanks ends a block", "SIMPLE X.BM\r\nA\r\n \t \r\n  simple Y.BM  \r\nA\r\n\r\n",
       "Writing X.BM: Uncompressed\nWriting Y.BM: Uncompressed\n", 0},
      {"the rest of a failed block", "SIMPLE X.BM\r\nNONE\r\nSIMPLE Y.BM\r\nA\r\n\r\n",
       "Error opening file NONE.bmp line: 2\nDeleting X.BM\n"
       "Error: Skipped with the failed block before it: SIMPLE Y.BM line: 3\n",
       1},
      {"a block one line short", "SIMPLE X.BM\r\nSIMPLE Y.BM\r\nA\r\n\r\nSIMPLE Z.BM\r\nA\r\n",
       "Error opening file SIMPLE.bmp line: 2\nDeleting X.BM\n"
       "Error: Read as a line of the block before it: SIMPLE Y.BM line: 2\nWriting Z.BM: Uncompressed\n",
       1},
      {"wax belongs to the sprite builder", "WAX X.WAX\r\nWAXES 1\r\n\r\nSIMPLE X.BM\r\nA\r\n",
       "Syntax: For making WAX files, use SPRPACK line: 1\nWriting X.BM: Uncompressed\n", 1},
      {"missing picture", "SIMPLE X.BM\r\nNONE\r\n\r\n", "Error opening file NONE.bmp line: 2\nDeleting X.BM\n", 1},
      {"empty output name deletes nothing", "SIMPLE X.BM\r\nA\r\n\r\nSIMPLE\r\nA\r\n\r\n",
       "Writing X.BM: Uncompressed\nError: Empty filename  line: 4\n", 1},
      {"set then command without a blank line", "SET OUTDIR OUT\r\nSIMPLE XY\r\nA\r\n",
       "Writing OUT\\XY.bm: Uncompressed\n", 0},
      {"bad set", "SET TEMPDIR X\r\n", "Syntax: Invalid SET statement  line: 1\n", 1},
      {"bad picture then next block", "SIMPLE X.BM\r\nMAKE.TXT\r\nmore\r\n\r\nSIMPLE Y.BM\r\nA\r\n",
       "Error: Not a BMP file: MAKE.TXT\n line: 2\nDeleting X.BM\nWriting Y.BM: Uncompressed\n", 1},
  };
  for (const Case& c : cases) {
    Tool run;
    EXPECT_EQ(run(c.text), c.exit_code) << c.name;
    EXPECT_EQ(run.console.text(), c.console) << c.name;
    EXPECT_EQ(run.fs.get("F.FLM"), nullptr) << c.name;
  }
}

TEST(Makefile, FailedCommandNeverDeletesAnEarlierOutput) {
  Tool run;
  EXPECT_EQ(run("SIMPLE X.BM\r\nA\r\n\r\nSIMPLE\r\nNONE\r\n\r\nSIMPLE Y.BM\r\nNONE\r\n\r\n"), 1);
  EXPECT_TRUE(run.fs.exists("X.BM"));
  EXPECT_FALSE(run.fs.exists("Y.BM"));
  EXPECT_TRUE(run.fs.exists("A.BMP"));
}

TEST(Makefile, UnreadableMakefile) {
  StringConsole console;
  MemoryFileSystem fs;
  EXPECT_EQ(run_texpack({"none.txt"}, console, fs), 1);
  EXPECT_EQ(console.text(), "Can't open makefile NONE.TXT\n");
}

TEST(Makefile, ALineLeftOverKeepsTheCompleteOutput) {
  Tool run;
  EXPECT_EQ(run("ANIMATED GLOW.BM 3\r\nA\r\nA\r\nA\r\nA /T\r\n\r\n"), 1);
  EXPECT_EQ(run.console.text(),
            "Writing GLOW.BM: Animated, 3 frames, framerate=5\n"
            "Error: Not taken by the block before it: A /T line: 5\n");
  const Bytes& f = run.file("GLOW.BM");
  ASSERT_GT(f.size(), 12u);
  EXPECT_EQ(u16(f, 10), 3);
}

TEST(Makefile, AnimatedTextureLayout) {
  Tool run;
  ASSERT_EQ(run("ANIMATED OUT 3\r\nA\r\nB /T\r\nA\r\n\r\n"), 0) << run.console.text();
  EXPECT_EQ(run.console.text(), "Writing OUT.bm: Animated, 3 frames, framerate=5\n");
  const Bytes& f = run.file("OUT.bm");
  ASSERT_EQ(f.size(), 898u);
  EXPECT_EQ(u16(f, 4), 1);
  EXPECT_EQ(u16(f, 6), 866);
  EXPECT_EQ(u16(f, 8), 0xFFFE);
  EXPECT_EQ(u16(f, 10), 3);
  EXPECT_EQ(f[12], 0x36);
  EXPECT_EQ(f[32], 5);
  EXPECT_EQ(f[33], 2);
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t member = 34 + u32(f, 34 + 4 * i);
    EXPECT_EQ(member, 34 + 12 + 284 * i);
    EXPECT_EQ(u16(f, member), 16);
    EXPECT_EQ(u32(f, member + 8), 256u);
    EXPECT_EQ(f[member + 12], 4);
    EXPECT_EQ(f[member + 16], 0x74);
    EXPECT_EQ(f[member + 24], i == 1 ? 0x3E : 0x36);
  }
}

TEST(Makefile, AnimatedAndSwitchCommandLines) {
  struct Case {
    const char* text;
    const char* console;
    int members;  // -1: no file
    uint8_t rate;
    int exit_code;
  } cases[] = {
      {"SWITCH OUT\r\nA\r\nB\r\n\r\n", "Writing OUT.bm: Switch\n", 2, 0, 0},
      {"SWITCH OUT 3 9\r\nA\r\nB\r\nC\r\n\r\n", "Writing OUT.bm: Switch\n", 3, 0, 0},
      {"ANIMATED OUT 2 X\r\nA\r\nB\r\n\r\n", "Writing OUT.bm: Switch\n", 2, 0, 0},
      {"ANIMATED OUT 1 300\r\nA\r\n\r\n", "Writing OUT.bm: Animated, 1 frames, framerate=300\n", 1, 44, 0},
      // A member asked compressed is written plain: the texture is made, not as asked.
      {"ANIMATED OUT 1\r\nC /2\r\n\r\n",
       "Writing OUT.bm: Animated, 1 frames, framerate=5\nSyntax: Multiple BM cannot be compresed line: 2\n", 1, 5, 1},
      {"SWITCH OUT\r\nA /1\r\nB\r\n\r\n", "Writing OUT.bm: Switch\nSyntax: Multiple BM cannot be compresed line: 2\n",
       2, 0, 1},
      {"ANIMATED OUT\r\nA\r\n\r\n", "Syntax: Empty number of frames  line: 1\nSyntax: Bad number of frames:  line: 1\n",
       -1, 0, 1},
      {"ANIMATED OUT 256\r\nA\r\n\r\n", "Syntax: Bad number of frames: 256 line: 1\n", -1, 0, 1},
      {"ANIMATED OUT 0\r\n\r\n", "Syntax: Bad number of frames: 0 line: 1\n", -1, 0, 1},
      {"ANIMATED OUT -2\r\n\r\n", "Syntax: Bad number of frames: -2 line: 1\n", -1, 0, 1},
      {"ANIMATED OUT 2\r\nA\r\nNONE\r\n\r\n",
       "Writing OUT.bm: Animated, 2 frames, framerate=5\nError opening file NONE.bmp line: 3\nDeleting OUT.bm\n", -1, 0,
       1},
  };
  for (const Case& c : cases) {
    Tool run;
    EXPECT_EQ(run(c.text), c.exit_code) << c.text;
    EXPECT_EQ(run.console.text(), c.console) << c.text;
    const Bytes& f = run.file("OUT.bm");
    if (c.members < 0) {
      EXPECT_FALSE(run.fs.exists("OUT.bm")) << c.text;
      continue;
    }
    ASSERT_GT(f.size(), 34u) << c.text;
    EXPECT_EQ(u16(f, 10), c.members) << c.text;
    EXPECT_EQ(f[32], c.rate) << c.text;
  }
}

TEST(Makefile, FrameShifts) {
  struct Case {
    const char* text;
    const char* console;
    int32_t x_shift, y_shift;
    uint32_t compressed;
    int exit_code;  // a bad shift: the frame is written with the default, but not as asked
  } cases[] = {
      {"FRAME F\r\nC\r\n\r\n", "Writing F.fme: Compressed\n", -4, -4, 1, 0},
      {"FRAME F -3\r\nC /U\r\n\r\n", "Writing F.fme: Uncompressed\n", -3, -4, 0, 0},
      {"FRAME F 7 $10\r\nC\r\n\r\n", "Writing F.fme: Compressed\n", 7, 16, 1, 0},
      {"FRAME F X9 2\r\nC\r\n\r\n", "Syntax: Bad xshift value: X9 line: 1\nWriting F.fme: Compressed\n", -4, 2, 1, 1},
      {"FRAME F 1 Y\r\nC\r\n\r\n", "Syntax: Bad yshift value: Y line: 1\nWriting F.fme: Compressed\n", 1, -4, 1, 1},
      {"FRAME F 1X\r\nC\r\n\r\n", "Syntax: Bad xshift value: 1X line: 1\nWriting F.fme: Compressed\n", -4, -4, 1, 1},
  };
  for (const Case& c : cases) {
    Tool run;
    EXPECT_EQ(run(c.text), c.exit_code) << c.text;
    EXPECT_EQ(run.console.text(), c.console) << c.text;
    const Bytes& f = run.file("F.fme");
    ASSERT_GE(f.size(), 56u) << c.text;
    EXPECT_EQ(int32_t(u32(f, 0)), c.x_shift) << c.text;
    EXPECT_EQ(int32_t(u32(f, 4)), c.y_shift) << c.text;
    EXPECT_EQ(u32(f, 32), 8u);
    EXPECT_EQ(u32(f, 36), 4u);
    EXPECT_EQ(u32(f, 40), c.compressed);
  }
}

TEST(Makefile, SettingsCarryOverFromBlockToBlock) {
  // A palette line with /S keeps index 0 out for that picture; the next
  // picture line without /S allows it again.
  Tool run;
  Picture black = testing::sample_picture(2, 2);
  for (auto& c : black.palette) c = Rgb{4, 4, 4};  // near the palette's black, not it
  run.fs.put("K.BMP", testing::make_bmp(black));
  run.fs.put("G.PAL", Bytes(768, 0));
  ASSERT_EQ(run("SIMPLE S1.BM\r\nK G /S\r\n\r\nSIMPLE S2.BM\r\nK G\r\n\r\n"), 0) << run.console.text();
  EXPECT_EQ(run.file("S1.BM")[32], 32);
  EXPECT_EQ(run.file("S2.BM")[32], 0);
}

TEST(Makefile, LargeMultipleBmWarnsAndStays) {
  Tool run;
  run.fs.put("BIG.BMP", testing::make_bmp(testing::sample_picture(256, 200)));
  EXPECT_EQ(run("SWITCH OUT\r\nBIG\r\nBIG\r\n\r\n"), 0);
  EXPECT_EQ(run.console.text(), "Writing OUT.bm: Switch\nWarning! Multiple BM >64Kb - probably won't work\n");
  EXPECT_TRUE(run.fs.exists("OUT.bm"));
}

TEST(Makefile, WriteFaultsDeleteOnlyTheFailedOutput) {
  const char* text = "SIMPLE KEEP.BM\r\nC\r\n\r\nANIMATED OUT 2\r\nA\r\nB\r\n\r\nSIMPLE T.BM\r\nA /2\r\n\r\n";
  Tool clean;
  clean.io_buffer = 100;
  ASSERT_EQ(clean(text), 0);
  int total = clean.fs.writes();
  const int faults = testing::every_write_fails([&](int k) {
    Tool run;
    run.io_buffer = 100;
    run.fs.fail_write_at(k);
    const int code = run(text);
    if (run.fs.writes() < k) {
      EXPECT_EQ(code, 0);
      return false;
    }
    EXPECT_EQ(code, 1) << k;
    const std::string& out = run.console.text();
    // The fault is sticky for the whole program: a refused write of the
    // texture's header is found by the next check, which may be the one
    // after reading a member's picture.
    EXPECT_NE(out.find(" fault file: "), std::string::npos) << out;
    EXPECT_NE(out.find("Deleting "), std::string::npos) << out;
    int present = run.fs.exists("KEEP.BM") + run.fs.exists("OUT.bm") + run.fs.exists("T.BM");
    EXPECT_EQ(present, 2) << "exactly the failed output is gone: " << out;
    EXPECT_TRUE(run.fs.exists("A.BMP") && run.fs.exists("MAKE.TXT"));
    return true;
  });
  EXPECT_EQ(faults, total);
}

}  // namespace
}  // namespace kit
