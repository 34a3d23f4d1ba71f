#include <string>
#include <vector>

#include "palgrab/palgrab.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  kit::StdConsole console;
  kit::RealFileSystem fs;
  return kit::run_palgrab(args, console, fs);
}
