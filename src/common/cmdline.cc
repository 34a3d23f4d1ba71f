#include "common/cmdline.h"

#include <algorithm>

#include "common/console.h"
#include "common/names.h"

namespace kit {

void strip_and_upcase(std::string& line) {
  // A "#" inside a quoted name is part of the name.
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '#' && !quoted) {
      line.resize(i);
      break;
    } else if (c >= 'a' && c <= 'z') {
      line[i] = char(c - 'a' + 'A');
    }
  }
}

size_t next_token(std::string_view line, size_t pos, std::string& token) {
  token.clear();
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  if (pos >= line.size()) return pos;
  size_t start = pos++;
  while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '/') ++pos;
  token.assign(line.substr(start, pos - start));
  return pos;
}

void split_line(std::string& line, CommandRecord& record, bool minus_switches, Quoting quoting) {
  strip_and_upcase(line);
  record = CommandRecord{};
  record.line = line;
  size_t field_count = 0;
  size_t pos = 0;
  std::string token;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (quoting == Quoting::names && pos < line.size() && line[pos] == '"') {
      // A quoted name: blanks, "/" and "-" are part of it. An unclosed quote
      // runs to the end of the line.
      const size_t close = line.find('"', pos + 1);
      const size_t end = close == std::string::npos ? line.size() : close;
      if (field_count < kMaxFields) record.fields[field_count++] = line.substr(pos + 1, end - pos - 1);
      pos = close == std::string::npos ? line.size() : close + 1;
      continue;
    }
    size_t end = next_token(line, pos, token);
    if (token.empty()) break;
    size_t start = end - token.size();
    if (token[0] == '/' || (minus_switches && token[0] == '-')) {
      if (token.size() >= 2) {
        if (record.switches.size() < kMaxSwitches) {
          record.switches += token[1];
          record.switch_columns.push_back(start);
        } else {
          // A switch beyond the last slot replaces the last one.
          record.switches.back() = token[1];
          record.switch_columns.back() = start;
        }
      }
    } else if (field_count < kMaxFields) {
      record.fields[field_count++] = token;
    }
    pos = end;
  }
}

std::optional<int32_t> read_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i < text.size() && text[i] == '$') {
    ++i;
    size_t digits = text.size() - i;
    if (digits == 0 || digits > 8) return std::nullopt;
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
      char c = text[i];
      uint32_t d;
      if (c >= '0' && c <= '9') d = uint32_t(c - '0');
      else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
      else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
      else return std::nullopt;
      value = value * 16 + d;
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
  }
  if (i >= text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > int64_t(1) << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(value);
}

namespace {

bool is_value_piece(std::string_view piece) { return piece.size() >= 2 && piece[0] == '0' && piece[1] == '='; }

std::string form_argument(const std::string& arg, std::string_view letters,
                          const std::function<bool(std::string_view)>& names_a_file) {
  if (!arg.empty() && arg[0] == '-') return arg;
  std::vector<std::string_view> pieces;
  std::string_view rest(arg);
  for (;;) {
    size_t slash = rest.find('/');
    pieces.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // path_before[k]: a piece of a path comes before piece k.
  std::vector<bool> path_before(pieces.size() + 1, !pieces[0].empty());
  for (size_t k = 1; k < pieces.size(); ++k) {
    path_before[k + 1] = path_before[k] || !(pieces[k].size() == 1 || is_value_piece(pieces[k]));
  }
  // Switches alone ("/b/m") stay switches, whatever the disk holds.
  const bool whole_path = pieces.size() > 1 && path_before[pieces.size()] && names_a_file && names_a_file(arg);
  auto may_follow_switch = [&](size_t k) {
    const std::string_view p = pieces[k];
    if (is_value_piece(p)) return true;
    if (p.size() != 1) return false;
    return !path_before[k] || letters.find(upper_char(p[0])) != std::string_view::npos;
  };
  // switch_from[k]: every piece from k on may follow a switch "/".
  std::vector<bool> switch_from(pieces.size() + 1, !whole_path);
  for (size_t k = pieces.size(); k-- > 1;) switch_from[k] = switch_from[k + 1] && may_follow_switch(k);
  std::string out(pieces[0]);
  for (size_t k = 1; k < pieces.size(); ++k) {
    out += switch_from[k] ? '/' : '\\';
    out += pieces[k];
  }
  return out;
}

}  // namespace

std::string form_command_tail(const std::vector<std::string>& args, std::string_view switch_letters,
                              const std::function<bool(std::string_view)>& names_a_file) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) tail += ' ';
    std::string formed = form_argument(args[i], switch_letters, names_a_file);
    // A name the system passed as one argument stays one name, blanks and
    // all: it goes into the tail quoted, its switches after the quote.
    const size_t switches = !formed.empty() && formed[0] == '-' ? 0 : std::min(formed.find('/'), formed.size());
    const std::string_view name = std::string_view(formed).substr(0, switches);
    if (name.find_first_of(" \t") != std::string_view::npos) {
      formed = '"' + std::string(name) + '"' + formed.substr(switches);
    }
    tail += formed;
  }
  return tail;
}

bool parse_background_switch(const CommandRecord& record, uint8_t& colour, Console& console) {
  size_t k = record.switches.find('0');
  if (k == std::string::npos) return true;
  std::string token;
  next_token(record.line, record.switch_columns[k], token);
  if (token.size() < 4 || token[2] != '=') {
    console.line("Invalid /0=# switch");
    return false;
  }
  std::string rest = token.substr(3);
  std::optional<int32_t> value = read_number(rest);
  if (!value) {
    console.line("Invalid # of transparent color: " + rest);
    return false;
  }
  uint16_t low = static_cast<uint16_t>(*value);
  if (low > 255) {
    console.line("# of transparent color must be <=255");
    return false;
  }
  colour = static_cast<uint8_t>(low);
  return true;
}

}  // namespace kit
