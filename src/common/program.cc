#include "common/program.h"

#include <new>

namespace kit {

int program_main(int argc, char** argv, RunFunction run) {
  StdConsole console;
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc), console);
  } catch (const std::bad_alloc&) {
    console.line("Error: Out of memory");
    return 1;
  }
}

}  // namespace kit
