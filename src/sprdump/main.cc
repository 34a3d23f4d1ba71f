#include "sprdump/sprdump.h"

int main(int argc, char** argv) {
  kit::StdConsole console;
  return kit::run_sprdump(std::vector<std::string>(argv + 1, argv + argc), console);
}
