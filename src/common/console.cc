#include "common/console.h"

#include "common/host.h"

namespace kit {

StdConsole::StdConsole() : terminal_(host_stdout_is_terminal()) {}

void StdConsole::clear_progress() {
  if (progress_shown_ == 0) return;
  host_write_stdout("\r" + std::string(progress_shown_, ' ') + "\r");
  progress_shown_ = 0;
}

void StdConsole::write(std::string_view text) {
  if (text.empty()) return;
  clear_progress();
  host_write_stdout(text);
  line_open_ = text.back() != '\n';
  at_line_start_ = text.back() == '\n' || text.back() == '\r';
}

void StdConsole::progress(std::string_view text) {
  // Only on a terminal, and never after a message still waiting for the
  // rest of its line (a progress line of the programs' own, ended by a
  // carriage return alone, may be drawn over).
  if (!terminal_ || !at_line_start_) return;
  // One line of a narrow terminal at most, so that it can be cleared.
  constexpr size_t kWidth = 79;
  std::string shown(text.substr(0, kWidth));
  const size_t clear = progress_shown_ > shown.size() ? progress_shown_ - shown.size() : 0;
  host_write_stdout("\r" + shown + std::string(clear, ' ') + "\r");
  progress_shown_ = shown.size();
  if (progress_shown_ == 0) return;
  host_flush_stdout();
}

void StdConsole::end_open_line() {
  if (line_open_) write("\n");
}

StdConsole::~StdConsole() {
  clear_progress();
  end_open_line();
  host_flush_stdout();
}

}  // namespace kit
