/*
 * Writes to standard output, remembering whether the last text left its line open; destruction
 * ends that line, then flushes.
 */
#include "common/console.h"

#include "common/host.h"

namespace kit {

void StdConsole::write(std::string_view text) {
  if (text.empty()) return;
  host_write_stdout(text);
  line_open_ = text.back() != '\n';
}

void StdConsole::end_open_line() {
  if (line_open_) write("\n");
}

StdConsole::~StdConsole() {
  end_open_line();
  host_flush_stdout();
}

}  // namespace kit
