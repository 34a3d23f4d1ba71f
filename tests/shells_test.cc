// Command lines as today's shells hand them over: a wildcard that expanded
// into more names than a program takes, or into names that land in an
// output's place; folders named for outputs; and the batch form that does
// what the wildcard was typed for. No such run may cost a file.
#include <gtest/gtest.h>

#include <sstream>

#include "palgrab/palgrab.h"
#include "sprdump/sprdump.h"
#include "sprpack/sprpack.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/wax_files.h"
#include "texdump/texdump.h"
#include "texpack/texpack.h"

namespace kit {
namespace {

using testing::Bytes;

// Counts how often each file is opened for reading.
class CountingFileSystem : public MemoryFileSystem {
 public:
  std::unique_ptr<FileHandle> open_read(std::string_view name) override {
    ++opened[std::string(name)];
    return MemoryFileSystem::open_read(name);
  }
  std::map<std::string, int> opened;
};

struct Shell {
  CountingFileSystem fs;
  StringConsole console;
  std::map<std::string, std::vector<uint8_t>> before;

  Shell() {
    fs.put("a.bmp", testing::make_bmp(testing::sample_picture(8, 8)));
    fs.put("b.bmp", testing::make_bmp(testing::sample_picture(4, 6)));
    fs.put("c.bmp", testing::make_bmp(testing::sample_picture(6, 4)));
    fs.put("game.pal", Bytes(768, 7));
    fs.put("make.txt", "SIMPLE A.BMP\r\n");
    StringConsole quiet;
    EXPECT_EQ(run_texpack({"a.bmp", "x.bm"}, quiet, fs), 0) << quiet.text();
    EXPECT_EQ(run_texpack({"b.bmp", "y.bm"}, quiet, fs), 0) << quiet.text();
    before = fs.contents();
  }
  int run(const std::vector<std::string>& args) {
    console.clear();
    fs.opened.clear();
    const std::string program = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (program == "texpack") return run_texpack(rest, console, fs);
    if (program == "texdump") return run_texdump(rest, console, fs);
    if (program == "sprpack") return run_sprpack(rest, console, fs);
    if (program == "sprdump") return run_sprdump(rest, console, fs);
    return run_palgrab(rest, console, fs);
  }
  // Every file that was there is there still, unchanged, and no other.
  void expect_nothing_written() const { EXPECT_EQ(fs.contents(), before); }
};

// What a wildcard or a slip of the order puts in an output's place is
// refused before anything is written, and the run ends in exit 1.
TEST(Shells, NoNameInAnOutputsPlaceCostsAFile) {
  struct Case {
    std::vector<std::string> command;
    const char* says;
  } cases[] = {
      // texpack *.bmp: the second picture in the output's place, the third
      // in the palette's (found first: the palette is read before writing)
      {{"texpack", "a.bmp", "b.bmp", "c.bmp"}, "Error: Not a palette file: C.BMP (it holds a picture"},
      {{"texpack", "/f", "a.bmp", "b.bmp", "game.pal"}, "Error creating file B.BMP (it holds a picture)"},
      // texdump *.bm: a texture in the picture's place
      {{"texdump", "x.bm", "y.bm"}, "Error creating file Y.BM (it holds a game file)"},
      // palgrab *.bmp
      {{"palgrab", "a.bmp", "b.bmp"}, "Can't create file b.bmp (it holds a picture)\n"},
      // more names than a program takes
      {{"texpack", "a.bmp", "b.bmp", "c.bmp", "x.bm"},
       "Error: TEXPACK takes at most 3 names (picture, output, palette); for many files use texpack --each "
       "NAME...\n"},
      {{"texpack", "/m", "make.txt", "b.txt"},
       "Error: TEXPACK /M takes at most 1 name (makefile); for many files use texpack /m --each NAME...\n"},
      {{"texdump", "x.bm", "a.bmp", "game.pal", "y.bm"},
       "Error: TEXDUMP takes at most 3 names (file, picture, palette); for many files use texdump --each "
       "NAME...\n"},
      {{"sprpack", "make.txt", "b.txt"},
       "Error: SPRPACK takes at most 1 name (makefile); for many files use sprpack --each NAME...\n"},
      {{"sprdump", "g.wax", "a.bmp", "game.pal", "x.wax"},
       "Error: SPRDUMP takes at most 3 names (sprite, picture, palette); for many files use sprdump --each "
       "NAME...\n"},
      {{"palgrab", "a.bmp", "b.bmp", "c.bmp"},
       "Error: PALGRAB takes at most 2 names (picture, palette); for many files use palgrab --each NAME...\n"},
  };
  for (Case& c : cases) {
    Shell shell;
    EXPECT_EQ(shell.run(c.command), 1) << c.command[1] << " " << c.command[2];
    EXPECT_NE(shell.console.text().find(c.says), std::string::npos)
        << c.command[1] << " " << c.command[2] << ": " << shell.console.text();
    shell.expect_nothing_written();
  }
}

// Names the programs make up (an output named after its input, one inside
// a folder named for the output) never replace a file that is there.
TEST(Shells, MadeUpNamesNeverReplace) {
  struct Case {
    std::vector<std::string> command;
    const char* there;  // put there before the run
    const char* says;
  } cases[] = {
      {{"texpack", "a.bmp"}, "A.BM", "Error: File a.bm exists!\n"},
      {{"texpack", "/f", "a.bmp", "out"}, "OUT\\A.FME", "Error: File OUT\\a.fme exists!\n"},
      {{"texpack", "a.bmp", "out\\", "game.pal"}, "OUT\\A.BM", "Error: File OUT\\a.bm exists!\n"},
      {{"palgrab", "a.bmp"}, "a.plt", "Error: File a.plt exists!\n"},
      {{"palgrab", "a.bmp", "out", "/p"}, "out\\a.pal", "Error: File out\\a.pal exists!\n"},
      {{"texdump", "x.bm", "out"}, "OUT\\X.BMP", "Error: File OUT\\x.bmp exists!\n"},
  };
  for (Case& c : cases) {
    Shell shell;
    shell.fs.make_directory("out");
    shell.fs.put(c.there, "mine");
    shell.before = shell.fs.contents();
    EXPECT_EQ(shell.run(c.command), 1) << c.there;
    EXPECT_EQ(shell.console.text(), c.says) << c.there;
    shell.expect_nothing_written();
  }
}

// An output named as a folder gets the default name inside it, with its
// extension, whatever dots the folder's name holds.
TEST(Shells, FoldersAreFolders) {
  struct Case {
    std::vector<std::string> command;
    const char* written;
  } cases[] = {
      {{"texpack", "a.bmp", "."}, "A.BM"},
      {{"texpack", "a.bmp", ".\\"}, "A.BM"},
      {{"texpack", "a.bmp", "v1.2"}, "V1.2\\A.BM"},
      {{"texpack", "a.bmp", "v1.2\\", "game.pal"}, "V1.2\\A.BM"},
      {{"texpack", "/f", "a.bmp", "v1.2"}, "V1.2\\A.FME"},
      {{"texdump", "x.bm", "."}, "X.BMP"},
      {{"texdump", "x.bm", "v1.2"}, "V1.2\\X.BMP"},
      {{"palgrab", "a.bmp", "v1.2"}, "v1.2\\a.plt"},
  };
  for (Case& c : cases) {
    Shell shell;
    shell.fs.make_directory("v1.2");
    EXPECT_EQ(shell.run(c.command), 0) << c.written << ": " << shell.console.text();
    EXPECT_NE(shell.fs.get(c.written), nullptr) << c.written;
    for (const std::string& name : shell.fs.names()) {
      EXPECT_NE(name.back(), '.') << name;
      EXPECT_NE(name, "A") << name;
    }
  }
}

// The batch form converts each input as if it were named alone; one
// failure is said and the others go on; the palette is read once.
TEST(Shells, ManyFilesInOneRun) {
  Shell shell;
  EXPECT_EQ(shell.run({"texpack", "--each", "/t", "a.bmp", "b.bmp", "c.bmp", "--palette", "game.pal", "--out=tex"}), 0)
      << shell.console.text();
  EXPECT_NE(shell.console.text().find("Converted 3 of 3 files\n"), std::string::npos) << shell.console.text();
  for (const char* name : {"TEX\\A.BM", "TEX\\B.BM", "TEX\\C.BM"}) EXPECT_NE(shell.fs.get(name), nullptr) << name;
  int palette_opens = 0;
  for (const auto& [name, count] : shell.fs.opened) {
    if (name.find("GAME.PAL") != std::string::npos) palette_opens += count;
  }
  EXPECT_EQ(palette_opens, 1);

  // Each as if named alone: the same bytes as a run of its own.
  Shell alone;
  ASSERT_EQ(alone.run({"texpack", "/t", "b.bmp", "b1.bm", "game.pal"}), 0) << alone.console.text();
  EXPECT_EQ(*shell.fs.get("TEX\\B.BM"), *alone.fs.get("B1.BM"));

  // Made-up names do not replace: a second batch into the same folder fails
  // for every input and leaves the first batch's files.
  const auto first = shell.fs.contents();
  EXPECT_EQ(shell.run({"texpack", "--each", "/t", "a.bmp", "b.bmp", "--palette=game.pal", "--out", "tex"}), 1);
  EXPECT_NE(shell.console.text().find("Converted 0 of 2 files, 2 failed\n"), std::string::npos) << shell.console.text();
  EXPECT_EQ(shell.fs.contents(), first);

  EXPECT_EQ(shell.run({"texdump", "--each", "x.bm", "nosuch.bm", "y.bm", "--out", "pics"}), 1);
  EXPECT_NE(shell.console.text().find("Error opening file NOSUCH.BM\n"), std::string::npos) << shell.console.text();
  EXPECT_NE(shell.console.text().find("Converted 2 of 3 files, 1 failed\n"), std::string::npos) << shell.console.text();
  // Each input's messages start on a line of their own, after one that
  // left its line open ("Saving NAME" ends in a carriage return).
  std::istringstream lines(shell.console.text());
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.find("Saving") == std::string::npos || line.find("Saving") == line.rfind("Saving")) << line;
  }
  EXPECT_NE(shell.fs.get("PICS\\X.BMP"), nullptr);
  EXPECT_NE(shell.fs.get("PICS\\Y.BMP"), nullptr);

  EXPECT_EQ(shell.run({"palgrab", "--each", "a.bmp", "b.bmp", "/p"}), 0) << shell.console.text();
  EXPECT_NE(shell.fs.get("a.pal"), nullptr);
  EXPECT_NE(shell.fs.get("b.pal"), nullptr);
}

TEST(Shells, LongOptionsAreCheckedBeforeAnything) {
  struct Case {
    std::vector<std::string> command;
    const char* says;
  } cases[] = {
      {{"texpack", "--each"}, "Error: --each needs the names of the files to convert\n"},
      {{"texpack", "--out=tex", "a.bmp"}, "Error: --out goes with --each: texpack --each [switches] NAME...\n"},
      {{"sprpack", "--each", "make.txt", "--out", "x"},
       "Error: Unknown option --out (SPRPACK --help lists the options)\n"},
      {{"palgrab", "--each", "a.bmp", "--palette", "game.pal"},
       "Error: Unknown option --palette (PALGRAB --help lists the options)\n"},
      {{"texdump", "--eahc", "x.bm"}, "Error: Unknown option --eahc (TEXDUMP --help lists the options)\n"},
  };
  for (Case& c : cases) {
    Shell shell;
    EXPECT_EQ(shell.run(c.command), 1) << c.says;
    EXPECT_EQ(shell.console.text(), c.says);
    shell.expect_nothing_written();
  }
}

}  // namespace
}  // namespace kit
