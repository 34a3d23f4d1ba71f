#include "common/console.h"

#include <cstdio>

namespace kit {

void StdConsole::write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

StdConsole::~StdConsole() { std::fflush(stdout); }

}  // namespace kit
