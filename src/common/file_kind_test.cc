#include "common/file_kind.h"

#include <gtest/gtest.h>

#include "support/memory_file_system.h"
#include "support/picture_files.h"

namespace kit {
namespace {

using testing::Bytes;

// The contents decide where they can; the extension where they cannot.
TEST(FileKind, ContentsFirstThenTheExtension) {
  const Bytes bmp = testing::make_bmp(testing::sample_picture(4, 4));
  const Bytes pcx = testing::make_pcx(testing::sample_picture(4, 4));
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  const Bytes texture = {'B', 'M', 0x20, 0x1E, 4, 0, 4, 0, 4, 0, 4, 0, 0x36, 2, 0, 0};
  const Bytes lfd = {'R', 'M', 'A', 'P', 'r', 'e', 's', 'o', 'u', 'r', 'c', 'e', 16, 0, 0, 0};
  const Bytes text = {'S', 'I', 'M', 'P', 'L', 'E', ' ', 'A', '\r', '\n'};
  struct Case {
    Bytes head;
    const char* extension;
    FileKind kind;
  } cases[] = {
      {bmp, ".bm", FileKind::picture},   // a picture that a wildcard named like a texture
      {pcx, ".txt", FileKind::picture},  //
      {png, ".pal", FileKind::picture},  //
      {texture, ".bmp", FileKind::game_file}, {lfd, "", FileKind::game_file},  //
      {text, ".bmp", FileKind::picture},                                       // unreadable contents: the extension
      {text, ".BM", FileKind::game_file},                                      //
      {text, ".Pal", FileKind::palette},                                       //
      {text, ".txt", FileKind::makefile},                                      //
      {text, ".doc", FileKind::other},                                         //
      {{}, ".png", FileKind::picture},                                         // an empty file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_kind_of(c.head, c.extension), c.kind) << ::testing::PrintToString(c.head) << c.extension;
  }
}

// An output never replaces a file of another kind; files of its own kind, of
// no kind the kit knows, and names that are not there are left to the other
// rules.
TEST(FileKind, RefusalToReplace) {
  MemoryFileSystem fs;
  fs.put("B.BMP", testing::make_bmp(testing::sample_picture(4, 4)));
  fs.put("WALL.BM", Bytes{'B', 'M', 0x20, 0x1E, 4, 0, 4, 0, 4, 0, 4, 0, 0x3E, 2, 0, 0});
  fs.put("GAME.PAL", Bytes(768, 1));
  fs.put("MAKE.TXT", "SIMPLE A\r\n");
  fs.put("NOTES.DOC", "x");
  struct Case {
    const char* name;
    FileKind output;
    const char* refusal;
  } cases[] = {
      {"B.BMP", FileKind::game_file, " (it holds a picture)"},
      {"B.BMP", FileKind::palette, " (it holds a picture)"},
      {"B.BMP", FileKind::makefile, " (it holds a picture)"},
      {"B.BMP", FileKind::picture, ""},
      {"WALL.BM", FileKind::picture, " (it holds a game file)"},
      {"GAME.PAL", FileKind::picture, " (it holds a palette)"},
      {"MAKE.TXT", FileKind::picture, " (it holds a makefile)"},
      {"WALL.BM", FileKind::game_file, ""},
      {"GAME.PAL", FileKind::game_file, ""},
      {"NOTES.DOC", FileKind::picture, ""},
      {"NONE.BMP", FileKind::game_file, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal_to_replace(fs, c.name, c.output), c.refusal) << c.name;
}

}  // namespace
}  // namespace kit
