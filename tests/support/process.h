// Runs a program as a user would: a real process in a directory of its own,
// with its standard output and error collected and its exit code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kit::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when the program did not end normally
  std::string output;  // standard output and standard error, interleaved
  // The output as the program wrote it. `output` has Unix line ends: on
  // Windows, where programs end their lines with CR LF, each CR LF is made
  // LF there, so that one expectation serves both systems.
  std::string raw_output;
};

// Runs `argv[0]` (a path) with the arguments argv[1..] in `dir`. Before the
// program starts, `path_front` (when not empty) is put in front of PATH and
// every variable that would let a program open a window is removed (on
// Windows, SDL_VIDEODRIVER=dummy says there is no display), so no run can
// wait for keys. A program still running after `timeout_seconds` is killed.
// (process_posix.cc, process_win32.cc)
// `environment` names variables set for the program on top of that.
using Environment = std::vector<std::pair<std::string, std::string>>;
ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                          const std::string& path_front = {}, unsigned timeout_seconds = 120,
                          const Environment& environment = {});

// Runs a program as run_process does, with at most `memory_bytes` of memory
// (address space on POSIX, committed memory on Windows) and `cpu_seconds`
// of processor time. exit_code is -1 when the program was stopped.
ProcessResult run_limited(const std::vector<std::string>& argv, const std::filesystem::path& dir, uint64_t memory_bytes,
                          unsigned cpu_seconds);

// Windows only (process_win32.cc): starts a program as build tools and IDEs
// often do, with no console window (CREATE_NO_WINDOW) and its output nowhere,
// and waits for it at most `timeout_seconds`; one still running then is
// killed, so that it has ended either way when this returns.
struct WindowlessRun {
  bool ended_in_time = false;
  int exit_code = -1;
  unsigned long process_id = 0;
};
WindowlessRun run_without_window(const std::vector<std::string>& argv, unsigned timeout_seconds);

// True when the tests run on Windows, for the few that test a POSIX facility
// Windows lacks.
bool on_windows();
// True when those tests run under Wine on another system, which keeps some
// limits of Windows without enforcing them (a job's memory limit).
bool under_wine();

}  // namespace kit::testing
