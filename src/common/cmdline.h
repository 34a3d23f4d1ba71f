// Splitting of command lines and makefile lines into switches and fields, the
// number reader, and the forming of a command tail from an argument vector.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class Console;

inline constexpr size_t kMaxSwitches = 20;
inline constexpr size_t kMaxFields = 4;

struct CommandRecord {
  std::string switches;                // upper-case letters, one per switch token
  std::vector<size_t> switch_columns;  // where each switch token starts in `line`
  std::string fields[kMaxFields];      // the first four other tokens
  std::string line;                    // the split line after stripping, for rereads

  bool has_switch(char c) const { return switches.find(c) != std::string::npos; }
  const std::string& field(size_t i) const { return fields[i]; }
};

// Cuts the line at its first "#" outside a quoted name and turns a..z into
// A..Z.
void strip_and_upcase(std::string& line);

// Scans one token of `line` from `pos` (0-based): blanks and tabs are skipped,
// then the token runs up to the next blank, tab or "/" (its first character
// whatever it is). Returns the position where the scan stopped; `token` is
// empty when the line has no more tokens.
size_t next_token(std::string_view line, size_t pos, std::string& token);

// Strips `line` in place and splits it into `record`. While `minus_switches`
// is true a token beginning with "-" is a switch, like one beginning with "/".
// A token beginning with a double quote is a name up to the next double quote
// (or the end of the line), blanks, "/" and "-" included; the quotes are not
// part of the field. Lines without quotes split as they always have.
// With Quoting::none a double quote is a character like any other (the FILM
// language writes numbered commands between quotes).
enum class Quoting { names, none };
void split_line(std::string& line, CommandRecord& record, bool minus_switches = true, Quoting quoting = Quoting::names);

// The one number reader: leading blanks, an optional sign, then decimal digits
// or "$" and up to 8 hexadecimal digits; a signed 32-bit result.
std::optional<int32_t> read_number(std::string_view text);

// Joins program arguments into one command tail. An argument that names an
// existing file or directory (`names_a_file`) is a path as a whole. Inside
// any other argument a "/" starts a switch only when every piece after it is
// a single character or begins with "0="; and once a piece of a path has come
// before (a name, or a directory of more than one letter), a single character
// counts only when it is one of the program's `switch_letters`, so that
// "/data/out/q" is a path and "wall.bmp/t" a name and a switch. Every other
// "/" is a path separator and becomes "\". Arguments beginning with "-" are
// kept as typed. A name with blanks or tabs in it goes into the tail between
// double quotes, so that split_line gives it back as one field.
std::string form_command_tail(const std::vector<std::string>& args, std::string_view switch_letters,
                              const std::function<bool(std::string_view)>& names_a_file);

// The "/0=#" switch: when the record holds switch 0, reads its full token and
// sets `colour`, or reports why it cannot. `colour` is unchanged on a report.
// False after a report: the program goes on, but what was asked for (a
// background colour) has not been done.
[[nodiscard]] bool parse_background_switch(const CommandRecord& record, uint8_t& colour, Console& console);

}  // namespace kit
