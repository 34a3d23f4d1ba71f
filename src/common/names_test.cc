#include "common/names.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

TEST(Names, Operations) {
  struct Case {
    const char* name;
    const char* base;
    const char* ext;
    const char* dir;
  } cases[] = {
      {"D:\\ART\\BRICKWALL.BMP", "brickwal", ".BMP", "D:\\ART\\"},
      {"WALL.BMP", "wall", ".BMP", ""},
      {"WALL", "wall", "", ""},
      {"WALL.TEXT", "wall", "", ""},
      {"A.B", "a", ".B", ""},
      {".\\WALL.BMP", "wall", ".BMP", ".\\"},
      {"ART.V2\\PIC.BMP", "pic", ".BMP", "ART.V2\\"},
      {"C:PIC", "pic", "", "C:"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base_name(c.name), c.base) << c.name;
    EXPECT_EQ(extension_of(c.name), c.ext) << c.name;
    EXPECT_EQ(directory_of(c.name), c.dir) << c.name;
  }
  EXPECT_EQ(file_part("D:\\ART\\BRICKWALL.BMP"), "brickwal.BMP");
}

TEST(Names, EnsureBackslash) {
  EXPECT_EQ(ensure_backslash("D:\\ART"), "D:\\ART\\");
  EXPECT_EQ(ensure_backslash("D:"), "D:");
  EXPECT_EQ(ensure_backslash("X\\"), "X\\");
  EXPECT_EQ(ensure_backslash(""), "");
}

}  // namespace
}  // namespace kit
