#include "common/mkreader.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/names.h"

namespace kit {

namespace {

constexpr uint8_t kCtrlZ = 26;

constexpr uint8_t kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

}  // namespace

MakefileReader::MakefileReader(File& makefile, size_t load_size)
    : rt_(makefile.context()), file_(makefile), load_(std::max<size_t>(load_size, sizeof kByteOrderMark)) {}

void MakefileReader::first_load() {
  loaded_ = true;
  load_pos_ = 0;
  // The mark is looked for in the first bytes whatever the load size.
  uint8_t head[sizeof kByteOrderMark];
  const size_t got = file_.read(head, sizeof head);
  if (got == sizeof head && std::equal(head, head + 3, kByteOrderMark)) {
    load_len_ = 0;
    return;
  }
  if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) {
    encoding_ = head[0] == 0xFF ? Encoding::utf16le : Encoding::utf16be;
    // Room for a character of four bytes, and for the bytes after the mark.
    if (load_.size() < 8) load_.resize(8);
    raw_.resize(load_.size());
    raw_len_ = got - 2;
    std::copy(head + 2, head + got, raw_.begin());
    load_len_ = 0;
    return;
  }
  std::copy(head, head + got, load_.begin());
  load_len_ = got;
}

bool MakefileReader::load_more() {
  load_pos_ = 0;
  if (encoding_ == Encoding::bytes) {
    load_len_ = file_.read(load_.data(), load_.size());
    return load_len_ > 0;
  }
  // UTF-16: one code unit gives at most three bytes of UTF-8, a pair four,
  // so half a load of units always fits a load.
  load_len_ = 0;
  while (load_len_ == 0) {
    const size_t want = raw_.size() / 2;
    const size_t got = raw_len_ < want ? file_.read(raw_.data() + raw_len_, want - raw_len_) : 0;
    raw_len_ += got;
    if (raw_len_ < 2) return false;  // an odd last byte is no character
    decode_utf16();
  }
  return true;
}

void MakefileReader::decode_utf16() {
  size_t i = 0;
  auto put = [this](uint32_t c) {
    if (c < 0x80) {
      load_[load_len_++] = uint8_t(c);
    } else if (c < 0x800) {
      load_[load_len_++] = uint8_t(0xC0 | (c >> 6));
      load_[load_len_++] = uint8_t(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      load_[load_len_++] = uint8_t(0xE0 | (c >> 12));
      load_[load_len_++] = uint8_t(0x80 | ((c >> 6) & 0x3F));
      load_[load_len_++] = uint8_t(0x80 | (c & 0x3F));
    } else {
      load_[load_len_++] = uint8_t(0xF0 | (c >> 18));
      load_[load_len_++] = uint8_t(0x80 | ((c >> 12) & 0x3F));
      load_[load_len_++] = uint8_t(0x80 | ((c >> 6) & 0x3F));
      load_[load_len_++] = uint8_t(0x80 | (c & 0x3F));
    }
  };
  constexpr uint32_t kReplacement = 0xFFFD;
  for (; i + 1 < raw_len_ && load_len_ + 4 <= load_.size(); i += 2) {
    const uint32_t unit =
        encoding_ == Encoding::utf16le ? uint32_t(raw_[i] | raw_[i + 1] << 8) : uint32_t(raw_[i] << 8 | raw_[i + 1]);
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (high_surrogate_ != 0) put(kReplacement);
      high_surrogate_ = unit;
      continue;
    }
    if (unit >= 0xDC00 && unit < 0xE000) {
      if (high_surrogate_ != 0) {
        put(0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00));
      } else {
        put(kReplacement);
      }
      high_surrogate_ = 0;
      continue;
    }
    if (high_surrogate_ != 0) put(kReplacement);
    high_surrogate_ = 0;
    put(unit);
  }
  std::copy(raw_.begin() + i, raw_.begin() + raw_len_, raw_.begin());
  raw_len_ -= i;
}

int MakefileReader::peek() {
  if (ended_) return -1;
  if (!loaded_) first_load();
  if (load_pos_ == load_len_ && !load_more()) {
    ended_ = true;
    return -1;
  }
  uint8_t c = load_[load_pos_];
  if (c == kCtrlZ) {
    // Nothing after a Ctrl-Z is ever read.
    ended_ = true;
    return -1;
  }
  return c;
}

bool MakefileReader::at_end() { return peek() < 0; }

void MakefileReader::read_line(std::string& line, Strip strip) {
  line.clear();
  ++line_number_;
  for (;;) {
    int c = peek();
    if (c < 0) break;
    ++load_pos_;
    if (c == '\r') {
      if (peek() == '\n') ++load_pos_;
      break;
    }
    if (c == '\n') break;
    if (line.size() == kMaxMakefileLine) {
      // No line of a makefile is this long: what follows is not text the kit
      // can read, and a line cut short could name another file.
      rt_.console.line("Error: Line longer than " + std::to_string(kMaxMakefileLine) +
                       " characters, the makefile is not read further line: " + std::to_string(line_number_));
      ended_ = true;
      block_refused_ = true;
      lines_not_run_ = true;
      line.clear();
      return;
    }
    line.push_back(static_cast<char>(c));
  }
  // A line of blanks and tabs alone is an empty line.
  if (line.find_first_not_of(" \t") == std::string::npos) line.clear();
  if (strip == Strip::kYes) {
    // Names are created in the case they were typed in.
    rt_.fs.note_spellings(line);
    if (line_number_ > block_start_ && !command_words_.empty() && !command_word_of(line).empty()) {
      taken_.push_back(TakenLine{line_number_, line});
    }
    strip_and_upcase(line);
  }
}

std::string MakefileReader::command_word_of(const std::string& line) const {
  std::string copy = line;
  CommandRecord record;
  split_line(copy, record, false);
  for (const std::string& word : command_words_) {
    if (record.field(0) == word) return word;
  }
  return {};
}

bool MakefileReader::is_comment(const std::string& line) {
  std::string copy = line;
  strip_and_upcase(copy);
  return copy.find_first_not_of(" \t") == std::string::npos;
}

void MakefileReader::begin_block() {
  block_start_ = line_number_;
  taken_.clear();
  block_refused_ = false;
}

void MakefileReader::report_not_run(std::string_view why, std::string_view line, uint64_t number) {
  lines_not_run_ = true;
  // The line as typed, without the blanks around it.
  const size_t first = line.find_first_not_of(" \t");
  const size_t last = line.find_last_not_of(" \t");
  const std::string_view text =
      first == std::string_view::npos ? line.substr(0, 0) : line.substr(first, last - first + 1);
  rt_.console.line("Error: " + std::string(why) + ": " + std::string(text) + " line: " + std::to_string(number));
}

void MakefileReader::report_taken_commands() {
  for (const TakenLine& t : taken_) report_not_run("Read as a line of the block before it", t.text, t.number);
  taken_.clear();
}

void MakefileReader::report_line() { rt_.console.line(" line: " + std::to_string(line_number_)); }

void MakefileReader::report_syntax(std::string_view message) {
  if (!message.empty()) {
    rt_.console.write("Syntax: ");
    rt_.console.write(message);
  }
  report_line();
}

void MakefileReader::report_warning(std::string_view message) {
  if (!message.empty()) {
    rt_.console.write("Warning: ");
    rt_.console.write(message);
  }
  report_line();
}

void MakefileReader::skip_block(bool after_failure) {
  // Nothing is read once the text has ended, so a makefile whose last block
  // has no empty line after it ends without a phantom line being counted.
  std::string line;
  while (!at_end()) {
    read_line(line, Strip::kNo);
    if (line.empty()) break;
    if (!command_words_.empty() && !command_word_of(line).empty()) {
      report_not_run(
          after_failure ? "Skipped with the failed block before it" : "Skipped, no empty line ends the block before it",
          line, line_number_);
    } else if (!after_failure && !is_comment(line)) {
      // The block is complete without this line: it would vanish unseen.
      report_not_run("Not taken by the block before it", line, line_number_);
    }
  }
}

void MakefileReader::own_last_line() {
  if (!taken_.empty() && taken_.back().number == line_number_) taken_.pop_back();
}

bool MakefileReader::run_set(const CommandRecord& record) {
  // The names are compared exactly; the sprite makefile's keyword lookup gives
  // the same three matches, so both languages share this.
  const std::string& name = record.field(1);
  std::string* prefix = nullptr;
  if (name == "INDIR") {
    prefix = &rt_.indir;
  } else if (name == "OUTDIR") {
    prefix = &rt_.outdir;
  } else if (name == "PALDIR") {
    prefix = &rt_.paldir;
  }
  if (prefix == nullptr) {
    report_syntax("Invalid SET statement ");
    return false;
  }
  // The value is kept whole, however long: a directory path is not cut.
  *prefix = ensure_backslash(record.field(2));
  return true;
}

void MakefileReader::run_message() {
  // Past the end of the text read_line gives an empty line, which ends the
  // message like a real one.
  std::string line;
  do {
    read_line(line, Strip::kNo);
    rt_.console.line(line);
  } while (!line.empty());
}

}  // namespace kit
