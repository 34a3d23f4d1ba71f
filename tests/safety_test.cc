// No run costs the user a file it did not ask to replace: outputs never land
// on the run's own inputs or on each other, made-up names never replace the
// user's files, a failed output leaves the earlier file of its name as it
// was, and no temporary is ever left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "sprdump/sprdump.h"
#include "sprpack/sprpack.h"
#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"
#include "support/tool_runs.h"
#include "support/write_faults.h"
#include "texpack/texpack.h"

namespace kit {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::ToolRuns;

// Tests compare files against a fresh call with the same seed, so they rely on equal seeds giving
// equal bytes; the default 3 matches the explicit picture_bytes(3) below.
Bytes picture_bytes(int seed = 3) { return testing::make_bmp(testing::sample_picture(12, 9, seed)); }

// Each case makes one output name an input of the same command, or another of its outputs, and
// expects exit 1, the exact console text, every file unchanged and nothing left pending.
TEST(Safety, NoOutputLandsOnAnInputOfItsCommand) {
  struct Case {
    const char* name;
    std::vector<std::string> texpack_args;  // empty: texdump_args
    std::vector<std::string> texdump_args;
    // Null means no MK.TXT is put at all.
    const char* makefile;
    const char* console;
  } cases[] = {
      {"the running makefile",
       {"/M", "MK.TXT"},
       {},
       "SIMPLE mk.txt\r\nPIC\r\n\r\nSIMPLE OK.BM\r\nPIC\r\n\r\n",
       "Error creating file MK.TXT (it is read by this command) line: 1\nWriting OK.BM: Uncompressed\n"},
      {"its own picture",
       {"/M", "MK.TXT"},
       {},
       "SIMPLE w.bm\r\nW.BM\r\n\r\n",
       "Error opening file W.BM (it is written by this command) line: 2\nDeleting W.BM\n"},
      {"a member of its LFD",
       {"/M", "MK.TXT"},
       {},
       "LFD OLD.LFD 1\r\nold.lfd TEXT\r\n\r\n",
       "Writing OLD.LFD\nError opening file OLD.LFD (it is written by this command) line: 2\nDeleting OLD.LFD\n"},
      {"the picture on the command line",
       {"PIC.BMP", "pic.bmp"},
       {},
       nullptr,
       "Error creating file PIC.BMP (it is read by this command)"},
      {"the palette",
       {"PIC.BMP", "GAME.PAL", "GAME.PAL"},
       {},
       nullptr,
       "Converting palette...\nError creating file GAME.PAL (it is read by this command)"},
      {"texdump's picture and its makefile",
       {},
       {"/M", "W.BM", "W.TXT"},
       nullptr,
       "Error creating file W.TXT (another output of this command goes there)"},
      {"texdump's picture and its input",
       {},
       {"/B", "W.BM", "w.bm"},
       nullptr,
       "Error creating file W.BM (it is read by this command)"},
  };
  for (const Case& c : cases) {
    ToolRuns run;
    run.fs.put("PIC.BMP", picture_bytes());
    run.fs.put("GAME.PAL", Bytes(768, 7));
    run.fs.put("OLD.LFD", Bytes(40, 1));
    if (c.makefile) run.fs.put("MK.TXT", std::string_view(c.makefile));
    // Makes W.BM, which the texdump cases read and the makefile cases find already there; ASSERT
    // stops here because the later checks depend on it.
    ASSERT_EQ(run.texpack({"PIC.BMP", "W.BM"}), 0);
    // Taken after setup, so only the refused run is judged.
    const auto before = run.fs.contents();
    const int code = c.texpack_args.empty() ? run.texdump(c.texdump_args) : run.texpack(c.texpack_args);
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_EQ(run.console.text(), c.console) << c.name;
    // Checks only files present before; leftover temporaries are caught by the next check.
    for (const auto& [name, data] : before) EXPECT_EQ(run.file(name), data) << c.name << ": " << name;
    EXPECT_EQ(run.fs.pending_outputs(), 0u) << c.name;
  }
}

// Identity, not the name: case, "..", "./" and links cannot slip past.
TEST(Safety, InputsAreToldByIdentityOnTheHost) {
  testing::TempDir dir;
  dir.write("Art/Pic.bmp", picture_bytes());
  fs::create_directories(dir / "out");
  // A symbolic link where the host lets everyone make one; else (Windows
  // without developer mode) a hard link, which is the same file as well.
  std::error_code ec;
  // The error_code overload reports failure in ec instead of throwing.
  fs::create_symlink(dir / "Art" / "Pic.bmp", dir / "out" / "link.bmp", ec);
  const bool symbolic = !ec;
  // The throwing overload, so if neither kind of link can be made the test errors out.
  if (!symbolic) fs::create_hard_link(dir / "Art" / "Pic.bmp", dir / "out" / "link.bmp");
  // A linked folder, where the host lets us make one.
  fs::create_directory_symlink(dir / "Art", dir / "out" / "folder", ec);
  const bool linked_folder = !ec;
  testing::ChangeDir cd(dir.path());
  std::vector<std::vector<std::string>> runs = {
      {"art/pic.bmp", "ART/PIC.BMP"},
      {"art/pic.bmp", "out/../Art/./pic.bmp"},
      {"art/pic.bmp", "out/link.bmp"},
  };
  // The linked folder is tried on both sides: once reached through it as the output, once as the
  // input.
  if (linked_folder) {
    runs.push_back({"art/pic.bmp", "out/folder/pic.bmp"});
    runs.push_back({"out/folder/pic.bmp", "art/pic.bmp"});
  }
  for (const auto& args : runs) {
    StringConsole console;
    EXPECT_EQ(run_texpack(args, console), 1) << args[1];
    EXPECT_NE(console.text().find("(it is read by this command)"), std::string::npos) << console.text();
    EXPECT_EQ(dir.read("Art/Pic.bmp"), picture_bytes()) << args[1];
    // The link itself must not be replaced by a plain file; a hard link is never reported as a
    // symlink, so it checks false there.
    EXPECT_EQ(fs::is_symlink(dir / "out" / "link.bmp"), symbolic);
  }
}

// Names texdump derives from its input must refuse an existing file, leave everything unchanged
// and exit 1, while a name the user typed does replace.
TEST(Safety, MadeUpNamesNeverReplaceTheUsersFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* existing;  // a file of the user's
    int exit_code;
    const char* console;
  } cases[] = {
      {"a texture's picture", {"WALL.BM"}, "wall.bmp", 1, "Error: File wall.bmp exists!\n"},
      {"a typed name replaces", {"WALL.BM", "WALL.BMP"}, "wall.bmp", 0, "Saving WALL.BMP        \r"},
      {"a member of an animated texture", {"ANIM.BM"}, "anim01.bmp", 1, "Error: File anim01.bmp exists!\n"},
      {"a frame of an animation", {"N.ANM", "F.PCX"}, "f001.pcx", 1, "Error: File f001.pcx exists!\n"},
      {"the makefile", {"/M", "WALL.BM", "X.BMP"}, "wall.txt", 1, "Error: File wall.txt exists!\n"},
      {"a member file of an LFD", {"/L", "L.LFD", "OUT"}, "OUT\\wall.txt", 1, "Error: File OUT\\wall.txt exists!\n"},
      {"a picture in a folder named for it",
       {"WALL.BM", "OUT\\"},
       "OUT\\wall.bmp",
       1,
       "Error: File OUT\\wall.bmp exists!\n"},
  };
  for (const Case& c : cases) {
    ToolRuns run;
    run.fs.put("PIC.BMP", picture_bytes());
    // Builds the two-frame ANIM.BM, the animation N.ANM and L.LFD holding WALL.BM and N.ANM, so
    // each kind of input texdump splits into derived names exists.
    run.fs.put("MK.TXT", std::string_view("ANIMATED ANIM.BM 2\r\nPIC\r\nPIC\r\n\r\nANIM N.ANM 2\r\nPIC\r\nPIC\r\n\r\n"
                                          "LFD L.LFD 2\r\nWALL.BM TEXT\r\nN.ANM\r\n\r\n"));
    ASSERT_EQ(run.texpack({"PIC.BMP", "WALL.BM"}), 0);
    ASSERT_EQ(run.texpack({"/M", "MK.TXT"}), 0) << run.console.text();
    // Needed by the cases that dump into OUT.
    run.fs.make_directory("OUT");
    run.fs.put(c.existing, std::string_view("the user's own"));
    const auto before = run.fs.contents();
    EXPECT_EQ(run.texdump(c.args), c.exit_code) << c.name;
    EXPECT_EQ(run.console.text(), c.console) << c.name;
    // Exit-1 cases compare the whole file system, so a new file also fails; the one exit-0 case
    // only checks that the typed name replaced the file.
    if (c.exit_code == 1) {
      EXPECT_EQ(run.fs.contents(), before) << c.name << ": nothing changed";
    } else {
      EXPECT_NE(run.fs.text(c.existing), "the user's own") << c.name;
    }
  }
}

// The first dump with /M writes guard.txt and the cells; later dumps must refuse both the edited
// makefile and the cell pictures.
TEST(Safety, SprdumpKeepsAnEditedMakefileAndCells) {
  ToolRuns run;
  run.fs.put("PIC.BMP", picture_bytes());
  const std::string sprite =
      "WAX GUARD.WAX\r\nWAXES 1\r\n0: SEQ8=0,0,0,0,0,0,0,0\r\nSEQS 1\r\n0: FRAMES=0\r\nFRAMES 1\r\n0: CELL=0\r\n"
      "CELLS 1\r\n0: BMP=PIC\r\n";
  run.fs.put("MKGUARD.TXT", std::string_view(sprite));
  StringConsole console;
  ASSERT_EQ(run_sprpack({"MKGUARD.TXT"}, console, run.fs), 0) << console.text();
  ASSERT_EQ(run_sprdump({"/M", "GUARD.WAX"}, console, run.fs), 0) << console.text();
  run.fs.put("guard.txt", std::string_view("edited"));
  const auto before = run.fs.contents();
  // One console serves every run here, so it is cleared before each text check.
  console.clear();
  EXPECT_EQ(run_sprdump({"/M", "GUARD.WAX"}, console, run.fs), 1);
  EXPECT_EQ(console.text(), "Error: File guard.txt exists!\n");
  console.clear();
  EXPECT_EQ(run_sprdump({"GUARD.WAX"}, console, run.fs), 1);
  EXPECT_EQ(console.text(), "Error: File guard000.bmp exists!\n");
  // Both refused runs together left every file as snapshotted.
  EXPECT_EQ(run.fs.contents(), before);
}

// NOFILE.BM does not exist; the loop shows the first failure left nothing that changes the second.
TEST(Safety, AFailedRunLeavesNoStrayFile) {
  ToolRuns run;
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(run.texdump({"/M", "NOFILE.BM"}), 1);
    EXPECT_EQ(run.console.text(), "Error opening file NOFILE.BM") << "the second run says what the first said";
    EXPECT_TRUE(run.fs.names().empty());
  }
}

TEST(Safety, AnOutputNamedAsAFolderGoesInsideIt) {
  ToolRuns run;
  run.fs.put("BRICK.BMP", picture_bytes());
  run.fs.make_directory("OUT");
  ASSERT_EQ(run.texpack({"BRICK.BMP", "OUT\\"}), 0) << run.console.text();
  EXPECT_EQ(run.console.text(), "Writing OUT\\brick.bm: Uncompressed\n");
  // Removed so the next run does not fail on an existing made-up name.
  ASSERT_TRUE(run.fs.remove("OUT\\brick.bm"));  // a made-up name never replaces
  ASSERT_EQ(run.texpack({"BRICK.BMP", "OUT"}), 0) << run.console.text();
  EXPECT_EQ(run.console.text(), "Writing OUT\\brick.bm: Uncompressed\n");
  ASSERT_EQ(run.texdump({"OUT\\BRICK.BM", "OUT"}), 0) << run.console.text();
  EXPECT_TRUE(run.has("OUT\\brick.bmp"));
  // The dumped picture takes its name from the input's base name, not an empty name before the
  // extension.
  EXPECT_FALSE(run.has("OUT\\.bm"));
}

// A run reads what it replaced earlier in the same run, on the host's files:
// an LFD packs the texture a block before it rebuilt, not the earlier one.
TEST(Safety, ARunReadsTheOutputsItReplaced) {
  testing::TempDir dir;
  dir.write("pic.bmp", picture_bytes(3));
  dir.write("wall.bm", std::string("the earlier texture"));
  // Rebuilds wall.bm from pic, then packs wall.bm, so the LFD must read the file replaced earlier
  // in this run.
  dir.write("mk.txt", std::string("SIMPLE wall.bm\r\npic\r\n\r\nLFD pack.lfd 1\r\nwall.bm TEXT\r\n\r\n"));
  testing::ChangeDir cd(dir.path());
  StringConsole console;
  ASSERT_EQ(run_texpack({"/m", "mk.txt"}, console), 0) << console.text();
  const Bytes wall = dir.read("wall.bm");
  const Bytes pack = dir.read("pack.lfd");
  // The earlier text is 19 bytes, so a size over 100 shows wall.bm was rebuilt before its bytes
  // are searched for.
  ASSERT_GT(wall.size(), 100u);
  // std::search finds wall's bytes as one unbroken stretch inside the LFD.
  EXPECT_NE(std::search(pack.begin(), pack.end(), wall.begin(), wall.end()), pack.end()) << "the new texture is packed";
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// A refused write part way through an output that already existed leaves the
// earlier file exactly as it was.
TEST(Safety, AnEarlierFileSurvivesEveryRefusedWrite) {
  // Both outputs already exist, holding "earlier A" and "earlier M", so any refused write must
  // leave one of them as it was.
  const std::string makefile = "SIMPLE A.BM\r\nPIC /2\r\n\r\nANIMATED M.BM 2\r\nPIC\r\nPIC /T\r\n\r\n";
  // The lambda runs the whole command with write k refused; it returns true when that write was
  // reached and false once k passes the last write.
  const int faults = testing::every_write_fails([&](int k) {
    ToolRuns run;
    // A 64-byte buffer splits each output into many small writes, giving many places for a fault.
    run.io_buffer = 64;
    run.fs.put("PIC.BMP", picture_bytes());
    run.fs.put("MK.TXT", std::string_view(makefile));
    run.fs.put("A.BM", std::string_view("earlier A"));
    run.fs.put("M.BM", std::string_view("earlier M"));
    run.fs.fail_write_at(k);
    const int code = run.texpack({"/M", "MK.TXT"});
    const std::string& console = run.console.text();
    // No refused write means k was never reached, so the run must complete with exit 0.
    if (run.fs.refused_write().empty()) {  // every write has been refused once
      EXPECT_EQ(code, 0) << console;
      return false;
    }
    EXPECT_EQ(code, 1) << k;
    const std::string refused = run.fs.refused_write();
    // The first letter of the refused name picks the expected text, e.g. "A.BM" gives "earlier A".
    EXPECT_EQ(run.fs.text(refused), "earlier " + refused.substr(0, 1)) << k << "\n" << console;
    EXPECT_NE(console.find("Deleting " + refused + "\n"), std::string::npos) << console;
    EXPECT_EQ(run.fs.pending_outputs(), 0u);
    return true;
  });
  // Counts the refused-write runs; fewer than 10 means the small buffer did not split the outputs
  // as meant.
  EXPECT_GE(faults, 10) << "the outputs take many writes";
}

}  // namespace
}  // namespace kit
