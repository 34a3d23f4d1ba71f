// The kit as installed, and the two questions every program answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

const char* const kPrograms[] = {"texpack", "texdump", "sprpack", "sprdump", "palgrab"};

// Installs the build into an empty temporary prefix with cmake --install, then checks the layout
// and runs the installed texpack from a separate folder, so nothing from the build tree stands in
// for a missing file.
TEST(Install, ProgramsDocsAndManPagesRunFromTheirPrefix) {
  if (testing::on_windows()) {
    GTEST_SKIP() << "the Windows build is installed by the build machine's cpack, into the zip that "
                    "scripts/build-windows takes apart and runs";
  }
  testing::TempDir prefix;
  testing::ProcessResult install = testing::run_process(
      {KIT_CMAKE_COMMAND, "--install", KIT_BUILD_DIR, "--prefix", prefix.path().string()}, KIT_BUILD_DIR);
  ASSERT_EQ(install.exit_code, 0) << install.output;
  // Each name in kPrograms needs both its binary under bin and its section 1 man page, so a
  // program added to the build but not to the install rules fails here.
  for (const char* program : kPrograms) {
    EXPECT_TRUE(fs::exists(prefix / "bin" / program)) << program;
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1" / (std::string(program) + ".1"))) << program;
  }
  for (const char* doc : {"BMPORV.TXT", "MAKEFILE.TXT", "ARTISTS.md", "README.md"}) {
    EXPECT_TRUE(fs::exists(prefix / "share/doc/texkit" / doc)) << doc;
  }

  // From a directory of its own, far from the build.
  testing::TempDir work;
  // The sample is copied into a fresh folder, so the converted file and the printed name come only
  // from the installed program working there.
  fs::copy_file(fs::path(KIT_SOURCE_DIR) / "samples/brick.bmp", work / "brick.bmp");
  const std::string texpack = (prefix / "bin/texpack").string();
  testing::ProcessResult version = testing::run_process({texpack, "--version"}, work.path());
  EXPECT_EQ(version.exit_code, 0);
  // rfind with position 0 can only match at the start, so this is a prefix test: the version line
  // must begin with the program name and the kit name.
  EXPECT_EQ(version.output.rfind("texpack (texkit) ", 0), 0u) << version.output;
  testing::ProcessResult convert = testing::run_process({texpack, "/t", "brick.bmp"}, work.path());
  EXPECT_EQ(convert.exit_code, 0) << convert.output;
  EXPECT_EQ(convert.output, "Writing brick.bm: Transparent, Uncompressed\n");
  // The expected size is 32 + 64 * 64 = 4128 bytes for the uncompressed output of the brick
  // sample.
  EXPECT_EQ(fs::file_size(work / "brick.bm"), 32u + 64u * 64u);
}

// Every program runs with no name, with --help, with --version and with --help plus a name, all in
// one empty folder that must still be empty at the end.
TEST(Install, HelpAndVersionAnswerAndTouchNothing) {
  const struct {
    const char* program;
    const char* usage_start;            // the usage text's first line
    std::vector<std::string> switches;  // every switch the program knows
  } cases[] = {
      {"texpack",
       "TEXPACK - converts Windows 256 color BMP or PCX into diffrenet Orvanta\n",
       {"/b", "/f", "/d", "/t", "/1", "/2", "/u", "/x", "/m", "/l", "/s", "/0=N"}},
      {"texdump",
       "TEXDUMP - converts different Orvanta graphics file formats\n",
       {"/f", "/b", "/d", "/a", "/l", "/z", "/x", "/m", "/s", "/v", "/0=N"}},
      {"sprpack", "SPRPACK - converts  a set of Windows 256 color BMP and PCX files into a WAX.\n", {}},
      {"sprdump",
       "SPRDUMP - converts WAX files (ORV sprites) to Windows 256 color BMP and PCX files.\n",
       {"/m", "/x", "/s", "/v", "/*"}},
      {"palgrab", "PALGRAB - extracts palette from BMP file to .plt/.pal file.\n", {"/p"}},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string path = (fs::path(KIT_BIN_DIR) / c.program).string();
    // Without a name: the usage text as it always was.
    testing::ProcessResult usage = testing::run_process({path}, dir.path());
    EXPECT_EQ(usage.exit_code, 0);
    EXPECT_EQ(usage.output.rfind(c.usage_start, 0), 0u) << usage.output;
    // --help: the complete help, with every switch, the pictures, the exit
    // status and where the docs are.
    testing::ProcessResult help = testing::run_process({path, "--help"}, dir.path());
    EXPECT_EQ(help.exit_code, 0);
    // The help opens with the lower-case program name, while the usage text opens with it in
    // capitals, so this also tells the two texts apart.
    EXPECT_EQ(help.output.rfind(std::string(c.program) + " - ", 0), 0u) << help.output;
    for (const std::string& s : c.switches) {
      // The two spaces before and one after keep a switch from matching inside a longer one, such
      // as /t inside /t/2, or inside a path.
      EXPECT_NE(help.output.find("  " + s + " "), std::string::npos) << s << " is not in the help";
    }
    // In the words of the host: Windows has errorlevels, "\" in its paths
    // and no man pages.
    const char* status = testing::on_windows() ? "Errorlevel: 0" : "Exit status: 0";
    for (const char* part : {status, "BMPORV.TXT", "PNG"}) {
      EXPECT_NE(help.output.find(part), std::string::npos) << part;
    }
    if (testing::on_windows()) {
      for (const char* part : {"exit status", "Exit status", "man page"}) {
        EXPECT_EQ(help.output.find(part), std::string::npos) << part;
      }
      std::istringstream lines(help.output);
      for (std::string line; std::getline(lines, line);) {
        // Only example command lines, which start with two spaces and the program name, are
        // checked word by word.
        if (line.rfind("  " + std::string(c.program) + " ", 0) != 0) continue;
        std::istringstream words(line);
        for (std::string w; words >> w;) {
          // Leading brackets, parentheses and quotes are stripped, so "[/t" is checked as "/t" and
          // passes, while "sub/x.bm" fails because a path on Windows must use backslashes.
          w.erase(0, w.find_first_not_of("[(\""));
          EXPECT_TRUE(w.empty() || w[0] == '/' || w[0] == '-' || w.find('/') == std::string::npos) << line;
        }
      }
    }

    testing::ProcessResult version = testing::run_process({path, "--version"}, dir.path());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.output, std::string(c.program) + " (texkit) " + KIT_VERSION_FOR_TESTS + "\n");

    // With anything else on the line the words are names again.
    testing::ProcessResult other = testing::run_process({path, "--help", "x"}, dir.path());
    // With a second word, --help is a name like any other, so the output must begin with neither
    // the usage text nor the help.
    EXPECT_NE(other.output.rfind(c.usage_start, 0), 0u) << other.output;
    EXPECT_NE(other.output.rfind(std::string(c.program) + " - ", 0), 0u) << other.output;
  }
  // No run, not even the one with a bad name, may leave a file behind.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace kit
