#include "common/console.h"

#include "common/host.h"

namespace kit {

void StdConsole::write(std::string_view text) {
  if (text.empty()) return;
  host_write_stdout(text);
  line_open_ = text.back() != '\n';
}

StdConsole::~StdConsole() {
  if (line_open_) host_write_stdout("\n");
  host_flush_stdout();
}

}  // namespace kit
