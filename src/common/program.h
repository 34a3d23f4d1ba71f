// The body of every program's main: the arguments after the program's name
// go to its run function, with standard output as the console.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"

namespace kit {

using RunFunction = int (*)(const std::vector<std::string>& args, Console& console);

// Runs `run` and returns its exit code. Memory running out on the way is
// reported and ends the run with exit code 1 rather than a crash. A program
// started on a console window of its own (from Explorer) is run as
// desktop_start says.
int program_main(int argc, char** argv, RunFunction run);

// What a program started on a console window of its own does differently
// from one started on a command line: Explorer starts it in a folder of its
// choosing (the program's own, or C:\Windows\System32) with the full paths
// of the files dropped on it, or with none after a double-click.
struct DesktopStart {
  // The folder the run works in: that of the first name that is not a
  // switch, so that the outputs named after it, and the names of a makefile,
  // are beside it. Empty: the folder is left as it is.
  std::string folder;
  // Whether the program ends with kPressAnyKey and waits for a key, so that
  // its window stays open until what it said has been read.
  bool wait = false;
};
DesktopStart desktop_start(bool console_is_its_own, const std::vector<std::string>& args);

inline constexpr std::string_view kPressAnyKey = "Press any key to close this window.";

}  // namespace kit
