/*
 * Runs palgrab end to end on a memory file system. Each case stores a BMP made by make_bmp from
 * test_picture and runs the tool through the Palgrab fixture. It then checks the exit code, the
 * exact console text, and the palette file's bytes against plt_of or pal_of. The cases cover the
 * usage text, how names and the kind are chosen, where the colour table is taken from under varied
 * BMP headers, and failures, each of which must exit with 1 and leave no palette file.
 */
#include "palgrab/palgrab.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/picture_files.h"
#include "support/tool_runs.h"

namespace kit {
namespace {

using testing::BmpOptions;
using testing::Bytes;
using testing::make_bmp;
using testing::sample_picture;

struct Palgrab : testing::ToolRuns {
  // Stays -1 until operator() runs the tool and stores its exit code.
  int exit_code = -1;
  void operator()(const std::vector<std::string>& args) { exit_code = palgrab(args); }
};

Picture test_picture() {
  Picture p = sample_picture(5, 3);
  // Low bits set in every component make the .pal right shift visible: 63, 32, 1.
  p.palette[3] = Rgb{255, 128, 7};
  return p;
}

Bytes plt_of(const Palette& palette) {
  // Header 0, 255, then 768 colour bytes, then trailer 0, giving 771 bytes, the .plt layout
  // write_palette produces.
  Bytes out{0, 255};
  for (const Rgb& c : palette) out.insert(out.end(), {c.red, c.green, c.blue});
  out.push_back(0);
  return out;
}

Bytes pal_of(const Palette& palette) {
  Bytes out;
  for (const Rgb& c : palette) {
    // Each component is shifted right by 2 into the game's 6-bit range.
    out.insert(out.end(), {uint8_t(c.red >> 2), uint8_t(c.green >> 2), uint8_t(c.blue >> 2)});
  }
  return out;
}

TEST(Palgrab, UsageWithoutArguments) {
  Palgrab run;
  run({});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.console.text(),
            "PALGRAB - extracts palette from BMP file to .plt/.pal file.\n"
            "syntax:\nPALGRAB BMPFile [PaletteFile] [/p]\nAdd /p to generate .PAL instead of .PLT\n");
  EXPECT_TRUE(run.fs.names().empty());
}

TEST(Palgrab, NamesAndKinds) {
  const std::string long_dir(100, 'd');
  // The kind is .pal after /p in either position, or when the second name ends in lower-case .pal.
  // OUT.PAL stays .plt, and /P is taken as the palette's name. An empty second name counts as
  // none, so the name is derived from the picture's.
  struct Case {
    std::vector<std::string> args;
    const char* bmp;  // where the picture is put
    std::string written;
    bool pal_kind;
  } cases[] = {
      {{"PIC"}, "PIC.bmp", "PIC.plt", false},
      {{"PIC", "/p"}, "PIC.bmp", "PIC.pal", true},
      {{"PIC", "OUT", "/p"}, "PIC.bmp", "OUT.pal", true},
      {{"PIC", "OUT.pal"}, "PIC.bmp", "OUT.pal", true},
      {{"PIC", "OUT.PAL"}, "PIC.bmp", "OUT.PAL", false},  // the ".pal" test is case-sensitive
      {{"PIC", "/P"}, "PIC.bmp", "/P.plt", false},        // so is the switch
      {{"PIC", "OUT.plt", "/p"}, "PIC.bmp", "OUT.plt", true},
      {{"pic.x", "", "/p"}, "pic.x", "pic.pal", true},
      {{"ART.V2\\PIC.BMP"}, "ART.V2\\PIC.BMP", "ART.V2\\PIC.plt", false},
      {{"./art/pic.bmp"}, "art/pic.bmp", "./art/pic.plt", false},
      {{long_dir + "\\" + long_dir + ".bmp", long_dir + "\\out"}, "", long_dir + "\\out.plt", false},
  };
  const Picture pic = test_picture();
  for (const Case& c : cases) {
    Palgrab run;
    // With an empty bmp, the picture is stored under the first argument exactly as typed.
    run.fs.put(*c.bmp ? std::string(c.bmp) : c.args[0], make_bmp(pic));
    run(c.args);
    EXPECT_EQ(run.exit_code, 0) << c.args[0];
    EXPECT_EQ(run.console.text(), "") << c.args[0];
    const Bytes* got = run.fs.get(c.written);
    ASSERT_TRUE(got) << c.written;
    EXPECT_TRUE(*got == (c.pal_kind ? pal_of(pic.palette) : plt_of(pic.palette))) << c.written;
    // Only the picture and the palette exist afterwards.
    EXPECT_EQ(run.fs.names().size(), 2u) << c.written;
  }
}

TEST(Palgrab, ColoursAreTakenWhereTheHeaderSays) {
  const Picture pic = test_picture();
  struct Case {
    const char* what;
    BmpOptions options;
    // Entries expected from the table: a header listing 16 colours gives just those with the rest
    // zero, and one listing 300 still gives 256.
    uint32_t entries;
  } cases[] = {
      {"classic", {}, 256},
      {"OS/2 1.x header", {.info_size = 12}, 256},
      {"124-byte header", {.info_size = 124}, 256},
      {"16 colours listed", {.colours = 16}, 16},
      {"300 colours listed", {.colours = 300}, 256},
      {"run-length coded", {.compression = 1}, 256},
  };
  for (const Case& c : cases) {
    Palgrab run;
    run.fs.put("PIC.BMP", make_bmp(pic, c.options));
    run({"PIC.BMP"});
    EXPECT_EQ(run.exit_code, 0) << c.what << ": " << run.console.text();
    Palette want{};
    for (uint32_t i = 0; i < c.entries; ++i) want[i] = pic.palette[i];
    const Bytes* got = run.fs.get("PIC.plt");
    ASSERT_TRUE(got) << c.what;
    EXPECT_TRUE(*got == plt_of(want)) << c.what;
    // Entry 3 sits at bytes 2 + 9 to 2 + 11 of the .plt, as the full 8-bit (255, 128, 7).
    EXPECT_EQ((*got)[2 + 9], 255) << c.what;
    EXPECT_EQ((*got)[2 + 10], 128) << c.what;
    EXPECT_EQ((*got)[2 + 11], 7) << c.what;
  }
  Palgrab run;
  run.fs.put("PIC.BMP", make_bmp(pic));
  run({"PIC.BMP", "/p"});
  const Bytes* pal = run.fs.get("PIC.pal");
  ASSERT_TRUE(pal);
  EXPECT_EQ((*pal)[9], 63);
  EXPECT_EQ((*pal)[10], 32);
  EXPECT_EQ((*pal)[11], 1);
}

TEST(Palgrab, FailuresReportAndExitWithOne) {
  const Bytes good = make_bmp(test_picture());
  // cut(n) keeps the first n bytes. 10 ends inside the 14-byte file header and 40 inside the info
  // header. 1077 stops one byte short of the colour table's end at 14 + 40 + 1024 = 1078.
  auto cut = [&good](size_t n) { return Bytes(good.begin(), good.begin() + n); };
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> setup;
    const char* console;
  } cases[] = {
      {"no picture", [](MemoryFileSystem&) {}, "Can't open file PIC.bmp\n"},
      {"not a BMP", [](MemoryFileSystem& fs) { fs.put("PIC.bmp", "GIF89a and more"); }, "PIC.bmp is not a BMP file\n"},
      {"24-bit", [](MemoryFileSystem& fs) { fs.put("PIC.bmp", make_bmp(test_picture(), {.bit_count = 24})); },
       "PIC.bmp is not a 256 color BMP file\n"},
      {"3-bit", [](MemoryFileSystem& fs) { fs.put("PIC.bmp", make_bmp(test_picture(), {.bit_count = 3})); },
       "PIC.bmp is not a 256 color BMP file\n"},
      {"2 planes", [](MemoryFileSystem& fs) { fs.put("PIC.bmp", make_bmp(test_picture(), {.planes = 2})); },
       "PIC.bmp is not a 256 color BMP file\n"},
      {"cut in the file header", [&](MemoryFileSystem& fs) { fs.put("PIC.bmp", cut(10)); },
       "Error: Read fault file: PIC.bmp\n"},
      {"cut in the info header", [&](MemoryFileSystem& fs) { fs.put("PIC.bmp", cut(40)); },
       "Error: Read fault file: PIC.bmp\n"},
      {"cut in the colour table", [&](MemoryFileSystem& fs) { fs.put("PIC.bmp", cut(1077)); },
       "Error: Read fault file: PIC.bmp\n"},
      {"read cut short by the host",
       [&](MemoryFileSystem& fs) {
         fs.put("PIC.bmp", good);
         // The file is whole, but reads are cut at 600 bytes, which falls inside the colour table.
         fs.cut_reads("PIC.bmp", 600);
       },
       "Error: Read fault file: PIC.bmp\n"},
      {"create refused",
       [&](MemoryFileSystem& fs) {
         fs.put("PIC.bmp", good);
         fs.refuse_create("PIC.plt");
       },
       "Can't create file PIC.plt\n"},
      {"write refused",
       [&](MemoryFileSystem& fs) {
         fs.put("PIC.bmp", good);
         // A failed write must be reported and the half-written PIC.plt deleted, as the expected
         // text shows.
         fs.fail_write_at(1);
       },
       "Error: Write fault file: PIC.plt\nDeleting PIC.plt\n"},
  };
  for (const Case& c : cases) {
    Palgrab run;
    c.setup(run.fs);
    run({"PIC"});
    EXPECT_EQ(run.exit_code, 1) << c.what;
    EXPECT_EQ(run.console.text(), c.console) << c.what;
    // No failing case leaves a palette file, not even a partly written one.
    EXPECT_FALSE(run.fs.exists("PIC.plt")) << c.what;
  }

  // A palette file that is already there is left alone when the read fails.
  Palgrab run;
  // 500 bytes end inside the colour table, and the output is created only after the table is read,
  // so the old file stays as it was.
  run.fs.put("PIC.bmp", cut(500));
  run.fs.put("PIC.plt", "old");
  run({"PIC"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.fs.text("PIC.plt"), "old");
}

}  // namespace
}  // namespace kit
