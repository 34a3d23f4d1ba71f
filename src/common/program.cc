#include "common/program.h"

#include <new>

#include "common/host.h"

namespace kit {

DesktopStart desktop_start(bool console_is_its_own, const std::vector<std::string>& args) {
  DesktopStart start;
  if (!console_is_its_own) return start;
  start.wait = true;
  for (const std::string& arg : args) {
    if (arg.empty() || arg[0] == '/' || arg[0] == '-') continue;  // a switch, in a shortcut's command
    const size_t last = arg.find_last_of("\\/");
    if (last != std::string::npos) start.folder = arg.substr(0, last + 1);
    break;
  }
  return start;
}

namespace {

int run_guarded(const std::vector<std::string>& args, Console& console, RunFunction run) {
  try {
    return run(args, console);
  } catch (const std::bad_alloc&) {
    console.line("Error: Out of memory");
    return 1;
  }
}

}  // namespace

int program_main(int argc, char** argv, RunFunction run) {
  const std::vector<std::string> args = host_arguments(argc, argv);
  const DesktopStart start = desktop_start(host_console_is_its_own(), args);
  // A folder that cannot be entered leaves the names as they were given:
  // full paths, as Explorer passes them, still work.
  if (!start.folder.empty()) (void)host_set_working_folder(start.folder);
  int code = 0;
  {
    StdConsole console;
    code = run_guarded(args, console, run);
    if (start.wait) {
      console.end_open_line();
      console.line();
    }
  }
  if (start.wait) host_wait_for_key(kPressAnyKey);
  return code;
}

}  // namespace kit
