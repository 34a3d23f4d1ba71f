// What the programs do as processes that only a POSIX host can show.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/picture_files.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace kit {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;

// The viewer's window library is loaded when a picture is first shown, so
// a conversion never pays for loading it (the dynamic loader lists what it
// loads under LD_DEBUG=libs).
TEST(Cli, ConversionsNeverLoadTheWindowLibrary) {
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(16, 8)));
  const std::vector<std::vector<std::string>> runs = {{"texpack", "pic.bmp", "pic.bm"},
                                                      {"texdump", "pic.bm", "out.pcx"}};
  for (std::vector<std::string> argv : runs) {
    argv[0] = (fs::path(KIT_BIN_DIR) / argv[0]).string();
    const ProcessResult r = testing::run_process(argv, dir.path(), {}, 120, {{"LD_DEBUG", "libs"}});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    if (r.output.find("calling init") == std::string::npos) GTEST_SKIP() << "the loader does not list its libraries";
    EXPECT_EQ(r.output.find("SDL"), std::string::npos) << argv[0];
  }
}

ProcessResult run_in(const fs::path& dir, std::vector<std::string> argv) {
  argv[0] = (fs::path(KIT_BIN_DIR) / argv[0]).string();
  return testing::run_process(argv, dir, {}, 120);
}

// A device is written as it is named; a made-up name never writes through
// a symbolic link, whether it names a file or nothing; a folder with dots in
// its name, or ".", is a folder.
TEST(Cli, DevicesLinksAndFoldersOnTheHost) {
  testing::TempDir dir;
  dir.write("brick.bmp", testing::make_bmp(testing::sample_picture(16, 8)));
  ProcessResult r = run_in(dir.path(), {"texpack", "brick.bmp", "/dev/null"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(fs::exists("/dev/null.bm"));

  ASSERT_EQ(run_in(dir.path(), {"texpack", "brick.bmp", "fire.bm"}).exit_code, 0);
  dir.write("mine.txt", "my notes");
  fs::create_symlink(dir / "mine.txt", dir / "fire.txt");  // the makefile's name, to a file
  r = run_in(dir.path(), {"texdump", "/m", "fire.bm"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("exists!"), std::string::npos) << r.output;
  const std::vector<unsigned char> mine = dir.read("mine.txt");
  EXPECT_EQ(std::string(mine.begin(), mine.end()), "my notes");
  fs::remove(dir / "fire.txt");
  fs::create_symlink(dir / "nowhere.bmp", dir / "fire.bmp");  // the picture's name, to nothing
  r = run_in(dir.path(), {"texdump", "/m", "fire.bm"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("exists!"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir / "nowhere.bmp"));
  EXPECT_FALSE(fs::exists(dir / "fire.txt"));

  fs::create_directory(dir / "v1.2");
  for (const char* folder : {".", "./", "v1.2", "v1.2/"}) {
    fs::remove(dir / "brick.bm");
    fs::remove(dir / "v1.2" / "brick.bm");
    r = run_in(dir.path(), {"texpack", "brick.bmp", folder});
    EXPECT_EQ(r.exit_code, 0) << folder << ": " << r.output;
    const fs::path written = std::string(folder).starts_with(".") ? dir / "brick.bm" : dir / "v1.2" / "brick.bm";
    EXPECT_TRUE(fs::is_regular_file(written)) << folder;
  }
  EXPECT_FALSE(fs::exists(dir / "brick"));
  EXPECT_FALSE(fs::exists(dir / "v1"));
}

}  // namespace
}  // namespace kit
