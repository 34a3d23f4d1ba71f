#include <gtest/gtest.h>

#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/tool_runs.h"
#include "texpack/texpack.h"

namespace kit {
namespace {

using testing::Bytes;

Picture single_pixel_picture() {
  Picture p = testing::sample_picture(320, 200);
  std::fill(p.pixels.begin(), p.pixels.end(), 0);
  p.row(199 - 20)[10] = 5;  // x 10, 20 lines from the top
  return p;
}

struct Tool : testing::ToolRuns {
  int operator()(const std::vector<std::string>& args) { return texpack(args); }
  int make(std::string_view text) { return texpack_makefile(text); }
};

TEST(DeltJob, SinglePixelPicture) {
  Tool run;
  run.fs.put("PIC.BMP", testing::make_bmp(single_pixel_picture()));
  ASSERT_EQ(run({"/d", "pic.bmp"}), 0) << run.console.text();
  EXPECT_EQ(run.console.text(), "Writing pic.dlt\n");
  EXPECT_EQ(run.file("pic.dlt"), (Bytes{10, 0, 20, 0, 10, 0, 20, 0, 2, 0, 10, 0, 20, 0, 5, 0, 0}));
}

TEST(DeltJob, BackgroundColourFromTheCommandLine) {
  Tool run;
  Picture p = single_pixel_picture();
  std::replace(p.pixels.begin(), p.pixels.end(), uint8_t(0), uint8_t(255));
  p.row(0)[0] = 0;  // bottom-left pixel is stored now
  run.fs.put("PIC.BMP", testing::make_bmp(p));
  ASSERT_EQ(run({"/0=255", "pic.bmp", "out.dlt"}), 0) << run.console.text();
  Bytes d = run.file("OUT.DLT");
  ASSERT_GE(d.size(), 8u);
  EXPECT_EQ(d[0], 0);    // left: the pixel at x 0
  EXPECT_EQ(d[2], 20);   // top
  EXPECT_EQ(d[4], 10);   // right
  EXPECT_EQ(d[6], 199);  // bottom
}

TEST(DeltJob, AllBackgroundGivesTenBytes) {
  Tool run;
  Picture p = testing::sample_picture(7, 3);
  std::fill(p.pixels.begin(), p.pixels.end(), 0);
  run.fs.put("PIC.BMP", testing::make_bmp(p));
  ASSERT_EQ(run({"pic.bmp", "x.dlt"}), 0);
  EXPECT_EQ(run.file("X.DLT"), Bytes(10, 0));
}

TEST(DeltCommands, AnimAndDeltBlocks) {
  struct Case {
    const char* text;
    const char* console;
    const char* output;  // nullptr: no file
    size_t size;
    int exit_code = -1;  // -1: 0 when the file is written, 1 when not
  } cases[] = {
      // Counts outside 1..65535 are refused whole: nothing is created.
      {"ANIM OUT.ANM 0\r\n\r\n", "Syntax: Bad number of frames: 0 line: 1\n", nullptr, 0},
      {"ANIM OUT.ANM -2\r\nPIC\r\n\r\n", "Syntax: Bad number of frames: -2 line: 1\n", nullptr, 0},
      {"ANIM OUT.ANM 65539\r\nPIC\r\nPIC\r\nPIC\r\n\r\n", "Syntax: Bad number of frames: 65539 line: 1\n", nullptr, 0},
      {"ANIM OUT.ANM $FFFFFFFF\r\nPIC\r\n\r\n", "Syntax: Bad number of frames: $FFFFFFFF line: 1\n", nullptr, 0},
      {"ANIM OUT.ANM X\r\nPIC\r\n\r\n", "Syntax: Invalid number: X line: 1\n", nullptr, 0},
      {"ANIM OUT.ANM 1\r\nPIC\r\n\r\n", "Writing OUT.ANM\nAdding PIC.bmp\n", "OUT.ANM", 2 + 4 + 17},
      // The largest count is taken; the block then runs out of picture lines.
      {"ANIM OUT.ANM 65535\r\nPIC\r\n\r\n",
       "Writing OUT.ANM\nAdding PIC.bmp\nError: Empty filename  line: 3\nDeleting OUT.ANM\n", nullptr, 0},
      // A line after the last frame is not read as a picture, but it is said.
      {"ANIM OUT.ANM 2\r\nPIC\r\nPIC\r\nNONE\r\n\r\n",
       "Writing OUT.ANM\nAdding PIC.bmp\nAdding PIC.bmp\nError: Not taken by the block before it: NONE line: 4\n",
       "OUT.ANM", 2 + 2 * (4 + 17), 1},
      {"ANIM OUT.ANM 2\r\nPIC\r\nNONE\r\n\r\n",
       "Writing OUT.ANM\nAdding PIC.bmp\nError opening file NONE.bmp line: 3\nDeleting OUT.ANM\n", nullptr, 0},
      {"DELT OUT\r\nPIC /S\r\n\r\n", "Writing OUT.dlt\n", "OUT.dlt", 17},
      {"DELT OUT\r\nPIC NONE\r\n\r\n", "Error opening file NONE.plt line: 2\nDeleting OUT.dlt\n", nullptr, 0},
  };
  for (const Case& c : cases) {
    Tool run;
    run.fs.put("PIC.BMP", testing::make_bmp(single_pixel_picture()));
    // A command that leaves no file has failed, and so has the run.
    EXPECT_EQ(run.make(c.text), c.exit_code >= 0 ? c.exit_code : c.output ? 0 : 1) << c.text;
    EXPECT_EQ(run.console.text(), c.console) << c.text;
    if (c.output) {
      EXPECT_EQ(run.file(c.output).size(), c.size) << c.text;
    } else {
      EXPECT_FALSE(run.fs.exists("OUT.ANM") || run.fs.exists("OUT.dlt")) << c.text;
    }
  }
}

TEST(DeltCommands, ExcludedBackgroundCarriesOverToLaterCommands) {
  // Every target colour is black, so the only question is which index wins:
  // after DELT with /S, index 0 (the background) stays out of SIMPLE's choice.
  Tool run;
  run.fs.put("PIC.BMP", testing::make_bmp(single_pixel_picture()));
  Bytes plt = {0, 255};
  plt.resize(2 + 768, 0);
  run.fs.put("G.PLT", plt);
  run.fs.put("G.PAL", Bytes(768, 0));
  ASSERT_EQ(run.make("SIMPLE A.BM\r\nPIC G\r\n\r\nDELT D\r\nPIC G /S\r\n\r\nSIMPLE B.BM\r\nPIC G\r\n\r\n"), 0)
      << run.console.text();
  EXPECT_EQ(run.file("A.BM")[32], 0);
  EXPECT_EQ(run.file("B.BM")[32], 32);  // SIMPLE sets the light colours off again
}

}  // namespace
}  // namespace kit
