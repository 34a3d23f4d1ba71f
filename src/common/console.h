// Console output of the tools. Every message goes to standard output through a
// Console, so tests can capture exactly what a user would see.
#pragma once

#include <string>
#include <string_view>

namespace kit {

class Console {
 public:
  virtual ~Console() = default;
  // Writes text as it is; the caller supplies any line end.
  virtual void write(std::string_view text) = 0;

  // Writes text followed by a line end.
  void line(std::string_view text = {}) {
    write(text);
    write("\n");
  }
};

// Standard output. Some messages leave their line open for a line number
// that only a makefile run adds, and progress lines end in a carriage return
// alone; whatever the run wrote last, its line is ended at exit, on a
// terminal, in a pipe and in a file, so that the next program's output (or
// the shell prompt) starts on a line of its own.
class StdConsole : public Console {
 public:
  void write(std::string_view text) override;
  ~StdConsole() override;
  // Ends the line the last text left open, if it did.
  void end_open_line();

 private:
  bool line_open_ = false;
};

// Passes everything on to another console and remembers whether the last
// text left its line open, so that a caller can end a line that a routine's
// message left open before going on.
class LineTrackingConsole : public Console {
 public:
  explicit LineTrackingConsole(Console& out) : out_(out) {}
  void write(std::string_view text) override {
    out_.write(text);
    if (!text.empty()) line_open_ = text.back() != '\n';
  }
  bool line_open() const { return line_open_; }
  // Writes a line end when the last text left its line open.
  void end_open_line() {
    if (line_open_) line();
  }

 private:
  Console& out_;
  bool line_open_ = false;
};

// Keeps everything written, for tests.
class StringConsole : public Console {
 public:
  void write(std::string_view text) override { text_.append(text); }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace kit
