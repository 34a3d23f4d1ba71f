#include "common/console.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace kit {

void StdConsole::write(std::string_view text) {
  if (text.empty()) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  line_open_ = text.back() != '\n' && text.back() != '\r';
}

StdConsole::~StdConsole() {
  if (line_open_ && isatty(fileno(stdout))) std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace kit
