// The programs as a user runs them: real processes, real files, exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/picture_files.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

using testing::ProcessResult;

std::string program_path(const std::string& program) { return (fs::path(KIT_BIN_DIR) / program).string(); }

// Runs a program of the kit in `dir` with arguments split at blanks, as a
// shell would split them.
ProcessResult run_in(const fs::path& dir, const std::string& program, const std::string& arguments,
                     const testing::Environment& environment = {}) {
  std::vector<std::string> argv{program_path(program)};
  std::istringstream words(arguments);
  for (std::string w; words >> w;) argv.push_back(w);
  return testing::run_process(argv, dir, {}, 60, environment);
}

TEST(Cli, PathsWithSlashesAndAnyCase) {
  testing::TempDir dir;
  dir.write("Art/Wall.bmp", testing::make_bmp(testing::sample_picture(16, 8)));
  fs::create_directories(dir / "out");
  ProcessResult r = run_in(dir.path(), "texpack", "/t art/wall.bmp out/wall.bm");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "Writing OUT\\WALL.BM: Transparent, Uncompressed\n");
  // Created in the case it was typed in; the message keeps the formed name.
  EXPECT_EQ(dir.read("out/wall.bm").size(), 32u + 128u);
  r = run_in(dir.path(), "texpack", "art/wall.bmp Out/New.BM");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(dir.exists("out/New.BM"));
  // An existing file of another case keeps its own name.
  r = run_in(dir.path(), "texpack", "art/wall.bmp OUT/NEW.bm");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir / "out")) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"New.BM", "wall.bm"}));

  // A path whose last piece is one letter lands where it was typed.
  fs::create_directories(dir / "data" / "out");
  r = run_in(dir.path(), "texpack", "/b art/wall.bmp " + (dir / "data" / "out" / "q").string());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(dir.exists("data/out/q.bm"));

  // With "/" as well, as "C:/art/..." on Windows.
  r = run_in(dir.path(), "texpack", "/b art/wall.bmp " + (dir / "data" / "out" / "r").generic_string());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(dir.exists("data/out/r.bm"));

  r = run_in(dir.path(), "texpack", (dir / "art" / "wall.bmp").string());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(dir.exists("wall.bm"));
}

// Names outside ASCII reach the disk intact, from the command line and from
// a makefile (UTF-8), and the console says them as typed.
TEST(Cli, NamesInAnyAlphabet) {
  testing::TempDir dir;
  const fs::path picture = dir.path() / fs::path(u8"Wänd_ЖΩ.bmp");
  {
    std::ofstream out(picture, std::ios::binary);
    const auto bytes = testing::make_bmp(testing::sample_picture(8, 8));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  auto utf8 = [](const std::u8string& s) { return std::string(s.begin(), s.end()); };
  ProcessResult r = run_in(dir.path(), "texpack", utf8(u8"Wänd_ЖΩ.bmp ünd.bm"));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, utf8(u8"Writing üND.BM: Uncompressed\n"));
  EXPECT_TRUE(fs::exists(dir.path() / fs::path(u8"ünd.bm")));
  dir.write("mk.txt", utf8(u8"SIMPLE ЖΩ.bm\r\nWänd_ЖΩ.bmp\r\n\r\n"));
  r = run_in(dir.path(), "texpack", "/m mk.txt");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(fs::exists(dir.path() / fs::path(u8"ЖΩ.bm"))) << r.output;
}

// Console text ends its lines as the host's tools do: LF on POSIX, CR LF on
// Windows (into a pipe too); the files written are the same on both.
TEST(Cli, ConsoleLinesEndAsTheHostsDo) {
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(4, 4)));
  const std::string end = testing::on_windows() ? "\r\n" : "\n";
  ProcessResult r = run_in(dir.path(), "texpack", "/m none.txt");
  EXPECT_EQ(r.raw_output, "Can't open makefile NONE.TXT (no such file or directory)" + end);
  r = run_in(dir.path(), "texpack", "pic.bmp out.bm");
  EXPECT_EQ(r.raw_output, "Writing OUT.BM: Uncompressed" + end);
  // A progress line ends in a carriage return alone, on both; the run's last
  // line is ended when the program ends, so that the next program's output
  // (or an "echo" after it) starts on a line of its own.
  r = run_in(dir.path(), "texdump", "out.bm back.bmp");
  EXPECT_EQ(r.raw_output, "Saving BACK.BMP        \r" + end);
  r = run_in(dir.path(), "texdump", "nosuch.bm");
  EXPECT_EQ(r.raw_output, "Error opening file NOSUCH.BM (no such file or directory)" + end);
}

// A name is what the system passed as one argument, blanks and all; in a
// makefile a name with blanks is written between double quotes.
TEST(Cli, NamesWithBlanks) {
  testing::TempDir dir;
  dir.write("My Art/my wall.bmp", testing::make_bmp(testing::sample_picture(8, 8)));
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), program_path("texpack"));
    return testing::run_process(args, dir.path(), {}, 60, {});
  };
  ProcessResult r = run({"/t", "My Art/my wall.bmp", "My Grate.bm"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "Writing MY GRATE.BM: Transparent, Uncompressed\n");
  EXPECT_TRUE(dir.exists("My Grate.bm"));
  r = run({"My Art/my wall.bmp"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(dir.exists("my wall.bm")) << r.output;
  dir.write("my make.txt", "SIMPLE \"Out Dir\\a b.bm\"\r\n\"My Art\\my wall.bmp\" /t\r\n\r\n");
  std::filesystem::create_directories(dir / "Out Dir");
  r = run({"/m", "my make.txt"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "Writing OUT DIR\\A B.BM: Transparent, Uncompressed\n");
  EXPECT_TRUE(dir.exists("Out Dir/a b.bm")) << r.output;
}

TEST(Cli, ExitCodes) {
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(4, 4)));
  struct Case {
    const char* program;
    const char* arguments;
    int exit_code;
  } cases[] = {
      {"texpack", "", 0}, {"texpack", "pic.bmp", 0}, {"texpack", "none.bmp", 1}, {"texpack", "/m none.txt", 1},
      {"palgrab", "", 0}, {"palgrab", "pic", 0},     {"palgrab", "none", 1},
  };
  for (const Case& c : cases) {
    ProcessResult r = run_in(dir.path(), c.program, c.arguments);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.program << " " << c.arguments << ": " << r.output;
  }
}

// An LFD cut inside its first member's header: the unpack fails, and the
// folders it made for the members go with it (the real host removes them).
TEST(Cli, ACutLfdLeavesNoFolderItMade) {
  testing::TempDir dir;
  std::string lfd("RMAP\0\0\0\0\0\0\0\0\x10\0\0\0", 16);
  lfd += std::string("DELTa\0\0\0\0\0\0\0\x01\0\0\0", 16);
  lfd += std::string("DELTa\0\0\0", 8);
  dir.write("cut.lfd", lfd);
  fs::create_directories(dir / "there");
  for (const char* folder : {"parts/sub", "there/sub"}) {
    ProcessResult r = run_in(dir.path(), "texdump", std::string("/l cut.lfd ") + folder);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(r.output, "Error: Read fault file: CUT.LFD\n");
  }
  EXPECT_FALSE(dir.exists("parts"));
  EXPECT_FALSE(dir.exists("there/sub"));
  EXPECT_TRUE(dir.exists("there"));
}

// Headless build scripts often ask SDL for its "dummy" or "offscreen"
// driver. No key can come from those, so the viewers must not wait for one:
// they say once that nothing can be shown and finish the run.
TEST(Cli, ViewersNeverWaitForKeysWithAnInvisibleVideoDriver) {
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(16, 8)));
  dir.write("sprite.txt", std::string("WAX spr.wax\r\nWAXES 1\r\n0: SEQ8=0,0,0,0,0,0,0,0\r\nSEQS 1\r\n"
                                      "0: FRAMES=0\r\nFRAMES 1\r\n0: CELL=0\r\nCELLS 1\r\n0: BMP=pic.bmp\r\n"));
  ASSERT_EQ(run_in(dir.path(), "texpack", "pic.bmp wall.bm").exit_code, 0);
  ASSERT_EQ(run_in(dir.path(), "sprpack", "sprite.txt").exit_code, 0);
  struct Case {
    const char* program;
    const char* arguments;
  } cases[] = {{"texdump", "/V wall.bm"}, {"texdump", "/S wall.bm shown.bmp"}, {"sprdump", "/V spr.wax"}};
  for (const char* driver : {"dummy", "offscreen"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(driver) + ": " + c.program + " " + c.arguments);
      // A run that waits is ended after a minute (exit code -1) instead of
      // the test.
      ProcessResult r = run_in(dir.path(), c.program, c.arguments, {{"SDL_VIDEODRIVER", driver}});
      EXPECT_NE(r.exit_code, -1) << "the viewer waited for a key\n" << r.output;
      EXPECT_NE(r.output.find("Pictures cannot be shown: no display could be opened\n"), std::string::npos) << r.output;
    }
  }
  EXPECT_TRUE(dir.exists("shown.bmp")) << "/S still saves the picture";
}

// A device has no directory entry to replace: a link to it stays a link, as
// every file an output was to replace stays as it was.
TEST(Cli, FullDiskIsAWriteFaultAndLeavesNoOutput) {
  if (testing::on_windows()) GTEST_SKIP() << "Windows has no device that is always full";
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(300, 300)));
  fs::create_symlink("/dev/full", dir / "out.bm");
  ProcessResult r = run_in(dir.path(), "texpack", "pic.bmp out.bm");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output,
            "Writing OUT.BM: Uncompressed\nError: Write fault file: OUT.BM (no space left on device)\n"
            "Deleting OUT.BM\n");
  EXPECT_TRUE(fs::is_symlink(dir / "out.bm"));

  fs::create_symlink("/dev/full", dir / "out.plt");
  r = run_in(dir.path(), "palgrab", "pic out.plt");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("Write fault"), std::string::npos) << r.output;

  ASSERT_EQ(run_in(dir.path(), "texpack", "/2 pic.bmp wall.bm").exit_code, 0);
  fs::create_symlink("/dev/full", dir / "wall.bmp");
  r = run_in(dir.path(), "texdump", "wall.bm wall.bmp");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("Error: Write fault file: WALL.BMP (no space left on device)\n"), std::string::npos)
      << r.output;
  EXPECT_TRUE(fs::is_symlink(dir / "wall.bmp"));
}

}  // namespace
}  // namespace kit
