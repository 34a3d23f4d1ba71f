/*
 * Tests run texdump through ToolRuns, which holds an in-memory file system and a console that
 * records what is written, and often build the inputs first with texpack. Each case checks the
 * console text, the exit code, which files exist afterwards and, where a picture is written, its
 * pixels and palette when read back. The viewer is tested by plugging a callback or a Viewer on a
 * HeadlessScreen into the run's show hook.
 */
#include "texdump/texdump.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "image/palette.h"
#include "support/headless_screen.h"
#include "support/picture_files.h"
#include "support/tool_runs.h"

namespace kit {
namespace {

using testing::Bytes;
using testing::ToolRuns;

// A directory holding WALL.BM (16 x 8, transparent, skip-coded) and the
// game palette GAME.PAL, B.PAL.
struct WallDir : ToolRuns {
  // The pixels every round trip must give back unchanged, whatever name, format or palette the
  // case picks.
  Picture original = testing::sample_picture(16, 8, 3);
  Palette game{};

  WallDir() {
    fs.put("pic.bmp", testing::make_bmp(original));
    // /t and /2 ask texpack for a transparent, compressed BM, so the dumps below decode that
    // coding rather than a plain one.
    EXPECT_EQ(texpack({"/t/2", "pic.bmp", "WALL.BM"}), 0);
    Bytes pal(768);
    // Every palette byte is a 6-bit value below 64, e.g. byte 10 = 70 % 64 = 6.
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = uint8_t((i * 7) % 64);
    // The expected colours are the file's 6-bit values times 4, so byte 10 (colour 3, green)
    // becomes 24; a picture saved with GAME.PAL must carry exactly these.
    for (size_t i = 0; i < 256; ++i)
      game[i] = {uint8_t(pal[3 * i] * 4), uint8_t(pal[3 * i + 1] * 4), uint8_t(pal[3 * i + 2] * 4)};
    fs.put("GAME.PAL", pal);
    // The same bytes under a second name, for the case whose File3 is B.PAL.
    fs.put("B.PAL", pal);
  }
};

TEST(Texdump, UsageTextWithoutFileExitsZero) {
  ToolRuns run;
  EXPECT_EQ(run.texdump({}), 0);
  const std::string& text = run.console.text();
  // rfind with position 0 only matches at the start, so this checks that the usage text begins
  // with this block and allows more after it.
  EXPECT_EQ(text.rfind("TEXDUMP - converts different Orvanta graphics file formats\n"
                       "to Windows 256 color BMP or PCX files. Also disassembles LFD files\n"
                       "TEXDUMP [switches] [file1] [file2] [file3]\n"
                       "File1 - file to process, File2 - BMP file, File3 - PAL file\n"
                       "If palette is not specified, default is used\n"
                       "Switches:\n"
                       "/X - force PCX output\n"
                       "/F - force FME input\n"
                       "/D - force DELT input (DLT, ORV briefings)\n"
                       "/B - force BM input\n"
                       "/L - force LFD input\n"
                       "/A - force ANIM input\n"
                       "/Z - force FILM input (sorry, ran out of letters)\n"
                       "/M - generate makefile for TEXPACK (see BMPORV.TXT and MAKEFILE.TXT)\n"
                       "/S - show loaded files\n"
                       "/V - show loaded files and do not perform any conversion (View)\n"
                       "/0=# - set color # a background (transparent) color for DELT and ANIM.\n"
                       "IMPORTANT! [file2](pal file) for DELT files must be LFD style palette (.plt)\n"
                       "not standard ORV .pal file!\n"
                       "In case of LFD input file [file2] is the output directory\n"
                       "Examples:\n  TEXDUMP ",
                       0),
            0u);
  // Printing the usage creates no files.
  EXPECT_TRUE(run.fs.names().empty());
}

TEST(Texdump, PictureAndPaletteNames) {
  struct Case {
    std::vector<std::string> args;
    const char* picture;  // the file written
    bool pcx;
    bool game_palette;  // else the default palette
  };
  // Without File2 the picture is the input's stem, lower-cased, with .bmp or, under /X, .pcx. A
  // File2 ending in .PAL is the palette, except when File3 is given, as in the A.PAL case, where
  // File2 is the picture's name. A directory in File1 is not carried into the picture's name.
  const Case cases[] = {
      {{"WALL.BM"}, "wall.bmp", false, false},
      {{"/X", "WALL.BM"}, "wall.pcx", true, false},
      {{"-x", "wall.bm"}, "wall.pcx", true, false},
      {{"WALL.BM", "OUT.PCX"}, "OUT.PCX", true, false},
      {{"WALL.BM", "OUT"}, "OUT.bmp", false, false},
      {{"WALL.BM", "GAME.PAL"}, "wall.bmp", false, true},
      {{"WALL.BM", "PIC.BMP", "GAME.PAL"}, "PIC.BMP", false, true},
      {{"WALL.BM", "A.PAL", "B.PAL"}, "A.PAL", false, true},
      {{"art/WALL.BM"}, "wall.bmp", false, false},
  };
  for (const Case& c : cases) {
    WallDir run;
    // The case expects "art/WALL.BM" to open the copy stored as "ART\\WALL.BM".
    if (c.args[0] == "art/WALL.BM") run.fs.put("ART\\WALL.BM", run.file("WALL.BM"));
    EXPECT_EQ(run.texdump(c.args), 0) << c.picture << ": " << run.console.text();
    // A successful save says only "Saving NAME" followed by blanks and a carriage return, with no
    // newline.
    EXPECT_EQ(run.console.text(), std::string("Saving ") + c.picture + "        \r");
    const Bytes written = run.file(c.picture);
    ASSERT_FALSE(written.empty()) << c.picture;
    // A BMP starts with the byte 'B', a PCX with 10; the format follows /X or the extension of
    // File2.
    EXPECT_EQ(written[0], c.pcx ? 10 : 'B') << c.picture;
    Picture back;
    ASSERT_TRUE(run.load(c.picture, back)) << c.picture;
    EXPECT_EQ(back.pixels, run.original.pixels) << c.picture;
    EXPECT_EQ(back.palette, c.game_palette ? run.game : default_palette()) << c.picture;
  }
}

TEST(Texdump, InputKindFromExtensionAndForcingSwitches) {
  struct Case {
    std::vector<std::string> args;
    const char* says;  // what the run writes first
  };
  // The forcing switches win in a fixed order, not the order they are typed: B over F, A over L,
  // and Z over all the others. A forced kind also picks the default extension added to a bare
  // name, as in X.dlt and X.anm.
  const Case cases[] = {
      {{"WALL.XYZ"}, "Saving wall.bmp"},  // an unknown extension is read as BM
      {{"/f/b", "WALL.XYZ"}, "Saving wall.bmp"},
      {{"/b/f", "WALL.XYZ"}, "Saving wall.bmp"},               // B comes after F
      {{"/F", "WALL.BM"}, "Error: Read fault file: WALL.BM"},  // not an FME
      {{"X.DLT"}, "Error opening file X.DLT"},
      {{"X.ANM"}, "Error opening file X.ANM"},
      {{"/D", "X"}, "Error opening file X.dlt"},
      {{"X.LFD", "PARTS"}, "Error opening file X.LFD"},
      {{"X.FLM"}, "Error opening file X.FLM"},
      {{"/z/f", "WALL.BM"}, "Processing WALL.BM"},  // Z comes last: read as a FILM
      {{"/A/L", "X"}, "Error opening file X.anm"},  // A comes after L
  };
  for (const Case& c : cases) {
    WallDir run;
    run.fs.put("WALL.XYZ", run.file("WALL.BM"));
    const int code = run.texdump(c.args);
    EXPECT_EQ(run.console.text().rfind(c.says, 0), 0u) << c.args.back() << ": " << run.console.text();
    // Exactly the runs that reach "Saving" exit 0; an input that cannot be opened or read exits 1.
    EXPECT_EQ(code, std::string(c.says).rfind("Saving", 0) == 0 ? 0 : 1) << c.says;
  }
}

TEST(Texdump, MakefileNameAndTheRefusalToOverwriteIt) {
  struct Case {
    std::vector<std::string> args;
    const char* makefile;
    const char* picture;
  };
  // The makefile is the input's stem, lower-cased, with .txt, placed in File2's directory when
  // File2 has one.
  const Case cases[] = {
      {{"/M", "WALL.BM"}, "wall.txt", "wall.bmp"},
      {{"-m", "WALL.BM"}, "wall.txt", "wall.bmp"},
      {{"/M", "WALL.BM", "D:\\OUT\\X.BMP"}, "D:\\OUT\\wall.txt", "D:\\OUT\\X.BMP"},
      {{"/M", "WALL.BM", "GAME.PAL"}, "wall.txt", "wall.bmp"},
  };
  for (const Case& c : cases) {
    WallDir run;
    EXPECT_EQ(run.texdump(c.args), 0) << run.console.text();
    EXPECT_TRUE(run.has(c.makefile)) << c.makefile;
    EXPECT_TRUE(run.has(c.picture)) << c.picture;
    const Bytes makefile = run.file(c.makefile);

    // A second run stops before converting anything.
    run.fs.remove(c.picture);
    EXPECT_EQ(run.texdump(c.args), 1);
    EXPECT_EQ(run.console.text(), std::string("Error: File ") + c.makefile + " exists!\n");
    EXPECT_FALSE(run.has(c.picture)) << c.picture;
    // The existing makefile is left byte for byte as it was.
    EXPECT_EQ(run.file(c.makefile), makefile);
  }
}

TEST(Texdump, MakefileThatCannotBeCreated) {
  WallDir run;
  run.fs.refuse_create("wall.txt");
  EXPECT_EQ(run.texdump({"/M", "WALL.BM"}), 1);
  // Failing to create the makefile is reported and fails the run, but the picture is still saved.
  EXPECT_EQ(run.console.text(), "Can't create makefilewall.txt\nSaving wall.bmp        \r");
  EXPECT_TRUE(run.has("wall.bmp"));
}

// A bad switch is said and the picture still saved, but the run has not done
// all it was asked: it exits 1.
TEST(Texdump, BackgroundSwitchMessagesDoNotStopTheRun) {
  struct Case {
    const char* sw;
    const char* message;
  };
  const Case cases[] = {
      {"/0", "Invalid /0=# switch\n"},
      {"/0=300", "# of transparent color must be <=255\n"},
      {"/0=x", "Invalid # of transparent color: X\n"},
      {"/0=12", ""},
  };
  for (const Case& c : cases) {
    WallDir run;
    // A non-empty message means the switch was bad, and the run exits 1 although the picture is
    // written.
    EXPECT_EQ(run.texdump({c.sw, "WALL.BM"}), *c.message ? 1 : 0) << c.sw;
    EXPECT_EQ(run.console.text(), std::string(c.message) + "Saving wall.bmp        \r") << c.sw;
    EXPECT_TRUE(run.has("wall.bmp")) << c.sw;
  }
}

// A texture of three members, for watching the viewer.
struct AnimDir : ToolRuns {
  AnimDir() {
    for (int i = 0; i < 3; ++i)
      fs.put("f" + std::to_string(i) + ".bmp", testing::make_bmp(testing::sample_picture(8, 4, i)));
    // A three-member animated texture description for texpack, with CRLF line ends as in the
    // makefiles texdump writes.
    fs.put("make.txt", "ANIMATED ANIM.BM 3\r\nf0.bmp\r\nf1.bmp\r\nf2.bmp\r\n");
    EXPECT_EQ(texpack({"make.txt"}), 0) << console.text();
  }
};

TEST(Texdump, WithoutDisplayPicturesAreNotShownButTheRunGoesOn) {
  struct Case {
    const char* sw;
    bool written;
  };
  for (const Case& c : {Case{"/S", true}, Case{"/V", false}}) {
    AnimDir run;
    // No show hook is plugged in here, so nothing can be displayed and both /S and /V fail the
    // run.
    EXPECT_EQ(run.texdump({c.sw, "ANIM.BM"}), 1) << "the pictures asked to be shown were not";
    const std::string no_display = std::string(kNoDisplayNotice) + "\n";
    const std::string& text = run.console.text();
    EXPECT_EQ(text.rfind(no_display, 0), 0u) << text;
    // Searching from position 1 proves the notice appears only once, at the start, however many
    // pictures there were.
    EXPECT_EQ(text.find(no_display, 1), std::string::npos) << "said once";
    // /S still saves every member; /V saves none.
    for (const char* name : {"anim00.bmp", "anim01.bmp", "anim02.bmp"}) EXPECT_EQ(run.has(name), c.written) << name;
  }
}

TEST(Texdump, ViewerShowsEveryPictureBeforeItIsSaved) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> shown;
    std::vector<std::string> files;  // besides the inputs
  };
  // Member pictures are named from the picture's name plus a two-digit number, so OUT.PCX gives
  // out00.pcx. /V writes no pictures but still writes a makefile under /M. Without /S or /V the
  // hook is never called.
  const Case cases[] = {
      {{"/S", "ANIM.BM"}, {"anim00.bmp", "anim01.bmp", "anim02.bmp"}, {"anim00.bmp", "anim01.bmp", "anim02.bmp"}},
      {{"/V", "ANIM.BM", "OUT.PCX"}, {"out00.pcx", "out01.pcx", "out02.pcx"}, {}},
      {{"/V/M", "ANIM.BM"}, {"anim00.bmp", "anim01.bmp", "anim02.bmp"}, {"anim.txt"}},
      {{"ANIM.BM"}, {}, {"anim00.bmp", "anim01.bmp", "anim02.bmp"}},
  };
  for (const Case& c : cases) {
    AnimDir run;
    const auto inputs = run.fs.names();
    std::vector<std::string> shown;
    run.show = [&](const Picture& picture, std::string_view file_name, PlaceInFile place) {
      EXPECT_EQ(picture.width, 8);
      EXPECT_EQ(file_name, "ANIM.BM");
      EXPECT_EQ(place.what, "texture");
      EXPECT_EQ(place.count, 3u);
      // The member's picture, as the case names it.
      const std::string name = place.number < c.shown.size() ? c.shown[place.number] : "";
      // Checking inside the hook proves each picture is shown before its file is created.
      EXPECT_FALSE(run.has(name)) << name << " saved before it was shown";
      shown.push_back(name);
      return ViewOutcome::next;
    };
    EXPECT_EQ(run.texdump(c.args), 0) << run.console.text();
    EXPECT_EQ(shown, c.shown);
    auto files = inputs;
    files.insert(files.end(), c.files.begin(), c.files.end());
    auto names = run.fs.names();
    std::sort(files.begin(), files.end());
    std::sort(names.begin(), names.end());
    // After the run, the file system holds exactly the inputs plus the files the case lists.
    EXPECT_EQ(names, files);
    EXPECT_EQ(run.console.text().find("Pictures cannot be shown"), std::string::npos);
    // graphics_left counts returns to text mode; the run must end with at least one.
    EXPECT_GE(run.graphics_left, 1) << "the run ends in text mode";
  }
}

// The window title names the file shown and the picture's place in it, by
// the number its picture's name has.
TEST(Texdump, TitleNamesTheFileAndThePicturesPlace) {
  AnimDir run;
  // A BM of a single picture, so its title has no place in a series.
  ASSERT_EQ(run.texpack({"f1.bmp", "one.bm"}), 0) << run.console.text();
  // Four Spaces answer the three ANIM.BM members and the single ONE.bm picture.
  HeadlessScreen screen(std::vector<Key>(4, keys::kSpace));
  Viewer viewer(ViewerTool::texdump, run.console, &screen);
  std::vector<std::string> titles;
  run.show = [&](const Picture& p, std::string_view file_name, PlaceInFile place) {
    const ViewOutcome outcome = viewer.show_picture(p, file_name, place);
    titles.push_back(screen.title());
    return outcome;
  };
  EXPECT_EQ(run.texdump({"/V", "ANIM.BM"}), 0) << run.console.text();
  EXPECT_EQ(run.texdump({"/V", "ONE"}), 0) << run.console.text();  // found as ONE.bm
  EXPECT_EQ(titles, (std::vector<std::string>{
                        "TEXDUMP - ANIM.BM - texture 0 of 3 - 8 x 4", "TEXDUMP - ANIM.BM - texture 1 of 3 - 8 x 4",
                        "TEXDUMP - ANIM.BM - texture 2 of 3 - 8 x 4",
                        "TEXDUMP - ONE.bm - 8 x 4",  // as opened, with its default extension
                    }));
}

TEST(Texdump, EscEndsTheRunAtOnceWritingNothingMore) {
  // The hook quits at the (quit_at + 1)th picture, so 0 to 2 members are saved first.
  for (int quit_at : {0, 1, 2}) {
    AnimDir run;
    int count = 0;
    bool left_at_quit = false;
    run.show = [&](const Picture&, std::string_view, PlaceInFile) {
      if (count++ < quit_at) return ViewOutcome::next;
      // The screen must still be in graphics mode when Esc comes; the run returns to text mode
      // only after the hook reports the quit.
      left_at_quit = run.graphics_left == 0;
      return ViewOutcome::quit;
    };
    // A run ended by the user exits 0 even though members are left unsaved.
    EXPECT_EQ(run.texdump({"/S/M", "ANIM.BM"}), 0);
    EXPECT_TRUE(left_at_quit);
    std::string expected;
    for (int i = 0; i < quit_at; ++i) expected += "Saving anim0" + std::to_string(i) + ".bmp        \r";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run.has("anim0" + std::to_string(i) + ".bmp"), i < quit_at);
    // The makefile would name too few members: it goes.
    EXPECT_EQ(run.console.text(), expected + "Deleting anim.txt\n") << quit_at;
    EXPECT_FALSE(run.has("anim.txt"));
  }
}

// A makefile is kept only when the dump it describes wrote every file it
// names: a cut input leaves pictures of what could be read, never a makefile
// that would stop the next run or rebuild something else.
TEST(Texdump, AMakefileIsKeptOnlyWhenItsDumpIsWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> build;  // texpack's arguments
    const char* makefile_text;       // the makefile texpack runs, if any
    std::vector<std::string> dump;   // texdump's arguments
    const char* makefile;            // the makefile texdump would write
  } cases[] = {
      {"animated BM",
       {"/m", "MAKE.TXT"},
       "ANIMATED FIRE.BM 3\r\nPIC.BMP\r\nPIC.BMP\r\nPIC.BMP\r\n\r\n",
       {"/m", "FIRE.BM"},
       "fire.txt"},
      {"ANIM",
       {"/m", "MAKE.TXT"},
       "ANIM MOVIE.ANM 3\r\nPIC.BMP\r\nPIC.BMP\r\nPIC.BMP\r\n\r\n",
       {"/m", "MOVIE.ANM", "FRAME.BMP"},
       "movie.txt"},
      {"LFD",
       {"/m", "MAKE.TXT"},
       "ANIM MOVIE.ANM 1\r\nPIC.BMP\r\n\r\nLFD BRIEF.LFD 2\r\nMOVIE.ANM\r\nPIC.BMP PICT\r\n\r\n",
       {"/l/m", "BRIEF.LFD", "PARTS"},
       "brief.txt"},
  };
  for (const Case& c : cases) {
    ToolRuns run;
    run.fs.put("PIC.BMP", testing::make_bmp(testing::sample_picture(16, 8, 1)));
    run.fs.put("MAKE.TXT", c.makefile_text);
    ASSERT_EQ(run.texpack(c.build), 0) << c.name << run.console.text();
    const std::string input = c.dump[1];
    Bytes whole = run.file(input);
    ASSERT_FALSE(whole.empty()) << c.name;
    // Cutting the last 40 bytes leaves a readable start but an input that ends early.
    run.fs.put(input, Bytes(whole.begin(), whole.end() - 40));
    EXPECT_EQ(run.texdump(c.dump), 1) << c.name << run.console.text();
    EXPECT_FALSE(run.has(c.makefile)) << c.name << run.console.text();
    // The makefile is created before the fault is found and is then deleted, with the deletion
    // said.
    EXPECT_NE(run.console.text().find(std::string("Deleting ") + c.makefile), std::string::npos)
        << c.name << run.console.text();
  }
}

// A name with blanks goes into the generated makefile between quotes, and
// the makefile rebuilds the same file.
TEST(Texdump, NamesWithBlanksAreQuotedInTheMakefile) {
  WallDir run;
  run.fs.put("MY WALL.BM", run.file("WALL.BM"));
  // The makefile is named from the input's stem lower-cased, "my wall.txt", blank included.
  ASSERT_EQ(run.texdump({"/m", "MY WALL.BM", "MY PIC.BMP"}), 0) << run.console.text();
  const std::string text = run.fs.text("my wall.txt");
  // Names with blanks are quoted, lower-cased except for their extensions, and followed by the
  // switches the texture needs (/t /2).
  EXPECT_NE(text.find("SIMPLE \"my wall.BM\"\r\n\"my pic.BMP\" /t /2"), std::string::npos) << text;
  const Bytes before = run.file("MY WALL.BM");
  run.fs.remove("MY WALL.BM");
  // Running texpack on the generated makefile must rebuild the removed input byte for byte.
  ASSERT_EQ(run.texpack({"/m", "my wall.txt"}), 0) << run.console.text();
  EXPECT_EQ(run.file("MY WALL.BM"), before);
}

TEST(Texdump, InputThatCannotBeOpenedFails) {
  ToolRuns run;
  EXPECT_EQ(run.texdump({"NONE.BM"}), 1);
  // An open failure prints its message without a newline.
  EXPECT_EQ(run.console.text(), "Error opening file NONE.BM");
  EXPECT_EQ(run.texdump({"NONE"}), 1);
  // A bare name gets .bm by default, or .fme under /F.
  EXPECT_EQ(run.console.text(), "Error opening file NONE.bm");
  EXPECT_EQ(run.texdump({"/F", "NONE"}), 1);
  EXPECT_EQ(run.console.text(), "Error opening file NONE.fme");
}

}  // namespace
}  // namespace kit
