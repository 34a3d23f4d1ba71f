#include "common/names.h"

namespace kit {

char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char upper_char(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string lower_string(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower_char(c);
  return out;
}

std::string upper_string(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_char(c);
  return out;
}

std::string ensure_backslash(std::string_view dir) {
  std::string out(dir);
  if (!out.empty() && out.back() != ':' && out.back() != '\\') out += '\\';
  return out;
}

std::string base_name(std::string_view name) {
  // The base name is taken from the last component only, so a directory with a
  // "." in its name (".\WALL.BMP", "ART.V2\WALL.BMP") does not stand in for it.
  size_t sep = name.find_last_of("\\:");
  size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  size_t dot = name.find('.', start);
  size_t end = dot == std::string_view::npos ? name.size() : dot;
  std::string out = lower_string(name.substr(start, end - start));
  if (out.size() > 8) out.resize(8);
  return out;
}

std::string extension_of(std::string_view name) {
  size_t n = name.size();
  for (size_t k = 1; k <= 4 && k <= n; ++k) {
    if (name[n - k] == '.') return std::string(name.substr(n - k));
  }
  return {};
}

std::string directory_of(std::string_view name) {
  size_t pos = name.find_last_of("\\:");
  if (pos == std::string_view::npos) return {};
  return std::string(name.substr(0, pos + 1));
}

std::string file_part(std::string_view name) { return base_name(name) + extension_of(name); }

}  // namespace kit
