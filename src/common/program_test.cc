#include "common/program.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

// Explorer starts a program with the full paths of the files dropped on it
// (or none); a command line may name anything. Only a program on a console
// of its own moves to the first file's folder and waits.
TEST(Program, DesktopStart) {
  struct Case {
    bool own_console;
    std::vector<std::string> args;
    const char* folder;
    bool wait;
  } cases[] = {
      {true, {"C:\\Users\\me\\Pictures\\brick.bmp"}, "C:\\Users\\me\\Pictures\\", true},
      {true, {"C:\\art\\a.bmp", "D:\\b.bmp"}, "C:\\art\\", true},
      {true, {"C:\\brick.bmp"}, "C:\\", true},
      {true, {"\\\\server\\share\\my art\\wall.bm"}, "\\\\server\\share\\my art\\", true},
      {true, {"/t", "C:\\art\\grate.bmp"}, "C:\\art\\", true},  // a shortcut's switch first
      {true, {"-m", "C:\\mods\\walls.txt"}, "C:\\mods\\", true},
      {true, {}, "", true},             // a double-click: the usage, and wait
      {true, {"brick.bmp"}, "", true},  // no folder to go to
      {true, {"/m"}, "", true},
      {false, {"C:\\art\\a.bmp"}, "", false},  // cmd, PowerShell, a script: as typed
      {false, {}, "", false},
  };
  for (const Case& c : cases) {
    const DesktopStart start = desktop_start(c.own_console, c.args);
    const std::string first = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(start.folder, c.folder) << first;
    EXPECT_EQ(start.wait, c.wait) << first;
  }
}

}  // namespace
}  // namespace kit
