// The makefile text reader shared by the makefile interpreters of texpack and
// sprpack: reading a makefile line by line while counting lines, the reports
// that carry the number of the last line read, skipping the rest of a
// command's block, and the SET and MESSAGE commands that both languages have.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/cmdline.h"
#include "common/file.h"

namespace kit {

// The longest makefile line the kit takes, in bytes (a path of the longest
// length hosts allow fits). A longer line is never cut into another name: it
// is refused, and with it the rest of the makefile, which cannot be text.
inline constexpr size_t kMaxMakefileLine = 4096;

// Whether read_line cuts the line at "#" and upper-cases it. Command lines are
// read stripped; text that a command takes as data (MESSAGE lines) and the
// lines skip_block passes over are read as they stand.
enum class Strip : bool { kNo, kYes };

// Reads one makefile for the whole run of a program. The reader does not own
// the file: the caller opens it (and reports when it cannot) and keeps it open
// while the reader is used.
//
// A line ends at a carriage return, at a carriage return and line feed, or at
// a line feed alone (makefiles saved on Linux and macOS). A Ctrl-Z ends the
// text as the end of the file does. Past the end every read gives an empty
// line, so a command that expects more lines sees an empty one and the block
// ends there. A line of nothing but blanks and tabs reads as an empty line.
//
// Text saved as UTF-8 with a byte-order mark, or as UTF-16 with its mark
// (Notepad's "Unicode"), is read as the same lines in UTF-8.
//
// A line longer than kMaxMakefileLine is reported ("Error: Line longer than
// 4096 characters, the makefile is not read further line: N") and the text
// ends there: the block it belongs to is refused (block_refused) and no
// later block runs (lines_not_run).
class MakefileReader {
 public:
  static constexpr size_t kDefaultLoad = 64 * 1024;

  // `load_size` is how many bytes each read from the file asks for.
  explicit MakefileReader(File& makefile, size_t load_size = kDefaultLoad);
  MakefileReader(const MakefileReader&) = delete;
  MakefileReader& operator=(const MakefileReader&) = delete;

  RunContext& context() const { return rt_; }

  // Reads the next line into `line` and counts it, also when the text has
  // ended (the line is then empty).
  void read_line(std::string& line, Strip strip);

  // True once nothing but the end of the text remains to be read.
  [[nodiscard]] bool at_end();

  // The number of lines read so far in the run, counted from the top of the
  // makefile: the number of the last line read.
  uint64_t line_number() const { return line_number_; }

  // " line: N" and a line end. It completes a message that left its line open
  // or, after a message that ended its own line, stands on a line of its own.
  void report_line();
  // "Syntax: " and the message (left out when the message is empty), then
  // report_line.
  void report_syntax(std::string_view message);
  // As report_syntax, with "Warning: ".
  void report_warning(std::string_view message);

  // Reads on, lines as they stand, up to and including the next empty line
  // (one with nothing but blanks and tabs; a comment does not end a block),
  // or to the end of the text. No line passed over vanishes unseen: one that
  // begins with a command word is reported, with its number, as skipped with
  // a block that failed (`after_failure`) or as skipped because no empty line
  // ended the block before it; after a block that succeeded, every other line
  // but a comment is reported as not taken by that block.
  void skip_block(bool after_failure = false);

  // The words that begin the commands of the makefile's language.
  void set_command_words(std::vector<std::string> words) { command_words_ = std::move(words); }
  // The line just read begins a block: its command's further lines follow.
  void begin_block();
  // After a failed command: reports each line its block read as one of the
  // command's own lines although it begins with a command word (a block one
  // line short takes the next command's first line).
  void report_taken_commands();
  // The line just read is one of the block's own, in the block's own language
  // (a film's FRAME or SWITCH line), however much it looks like a command:
  // report_taken_commands does not name it.
  void own_last_line();
  // Whether any line of the makefile was reported as not run or not taken.
  bool lines_not_run() const { return lines_not_run_; }
  // Whether a line of the current block was refused (too long): the block
  // must not put its output in place.
  bool block_refused() const { return block_refused_; }

  // SET INDIR|OUTDIR|PALDIR value: stores the value (ending in "\" or ":") in
  // that prefix of the RunContext, or clears it when no value is given. Any other
  // name is reported with the line number and changes nothing. Uses only the
  // command's own line, already split into `record`.
  [[nodiscard]] bool run_set(const CommandRecord& record);

  // MESSAGE: writes the lines after the command line unchanged (case and "#"
  // kept), each with a line end, up to and including the first empty line.
  void run_message();

 private:
  // The next byte of the text, or -1 at its end (the end of the file or a
  // Ctrl-Z); loads the next part of the file when needed.
  int peek();

  // The first load: a UTF-8 byte-order mark in front of the text, as some
  // Windows editors save it, is not part of the first line; a UTF-16 mark
  // makes the rest of the file read as UTF-16.
  void first_load();
  // Loads the next part of the text into load_; false at the end of the file.
  bool load_more();
  // Turns the UTF-16 code units of raw_ into UTF-8 in load_.
  void decode_utf16();
  // Whether a line holds nothing but a comment.
  static bool is_comment(const std::string& line);
  // The command word a line begins with, or empty.
  std::string command_word_of(const std::string& line) const;
  // "Error: <why>: <line> line: <number>".
  void report_not_run(std::string_view why, std::string_view line, uint64_t number);

  RunContext& rt_;
  File& file_;
  std::vector<uint8_t> load_;
  size_t load_pos_ = 0;
  size_t load_len_ = 0;
  bool loaded_ = false;
  bool ended_ = false;
  enum class Encoding { bytes, utf16le, utf16be } encoding_ = Encoding::bytes;
  std::vector<uint8_t> raw_;  // UTF-16 text not yet decoded
  size_t raw_len_ = 0;
  uint32_t high_surrogate_ = 0;  // the first half of a pair, waiting for the second
  bool block_refused_ = false;
  uint64_t line_number_ = 0;

  std::vector<std::string> command_words_;
  uint64_t block_start_ = 0;
  struct TakenLine {
    uint64_t number;
    std::string text;
  };
  std::vector<TakenLine> taken_;  // this block's lines that begin with a command word
  bool lines_not_run_ = false;
};

}  // namespace kit
