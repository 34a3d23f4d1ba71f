// The body of every program's main: the arguments after the program's name
// go to its run function, with standard output as the console.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"

namespace kit {

using RunFunction = int (*)(const std::vector<std::string>& args, Console& console);

// Runs `run` and returns its exit code. Memory running out on the way is
// reported and ends the run with exit code 1 rather than a crash.
int program_main(int argc, char** argv, RunFunction run);

}  // namespace kit
