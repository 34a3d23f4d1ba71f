// Runs a program as a user would: a real process in a directory of its own,
// with its standard output and error collected and its exit code.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kit::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when the program did not end normally
  std::string output;  // standard output and standard error, interleaved
};

// Runs `argv[0]` (a path) with the arguments argv[1..] in `dir`. Before the
// program starts, `path_front` (when not empty) is put in front of PATH and
// every variable that would let a program open a window is removed, so no
// run can wait for keys. A program still running after `timeout_seconds` is
// killed.
ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                          const std::string& path_front = {}, unsigned timeout_seconds = 120);

}  // namespace kit::testing
