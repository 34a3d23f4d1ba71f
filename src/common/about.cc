#include "common/about.h"

#ifndef KIT_VERSION
#error "the build passes the kit's version as KIT_VERSION"
#endif

namespace kit {

std::string_view kit_version() { return KIT_VERSION; }

void write_usage(Console& console, const ProgramTexts& texts) {
  for (std::string_view line : texts.usage) console.line(line);
}

namespace {

// A piece of help as Windows users read it (see write_help).
std::string for_windows(std::string_view piece) {
  if (piece == kHelpExitStatus) return std::string(kHelpExitStatusWindows);
  if (piece == kHelpDocs) return std::string(kHelpDocsWindows);
  std::string text(piece);
  constexpr std::string_view kStatus = "exit status";
  for (size_t at = text.find(kStatus); at != std::string::npos; at = text.find(kStatus, at)) {
    text.replace(at, kStatus.size(), "errorlevel");
  }
  // A word that is a name with folders: it does not start as a switch does,
  // and its last part is empty (out/) or has an extension (art/g.png), which
  // "Up/Down" has not.
  size_t start = 0;
  while (start < text.size()) {
    if (text[start] == ' ' || text[start] == '\n') {
      ++start;
      continue;
    }
    size_t end = text.find_first_of(" \n", start);
    if (end == std::string::npos) end = text.size();
    size_t first = start, last = end;
    while (first < last && (text[first] == '(' || text[first] == '"')) ++first;
    while (last > first && std::string_view(")\",.;:").find(text[last - 1]) != std::string_view::npos) --last;
    const std::string_view word(text.data() + first, last - first);
    const size_t slash = word.rfind('/');
    if (!word.empty() && word[0] != '/' && word[0] != '-' && slash != std::string_view::npos &&
        (slash + 1 == word.size() || word.find('.', slash) != std::string_view::npos)) {
      for (size_t i = first; i < last; ++i) {
        if (text[i] == '/') text[i] = '\\';
      }
    }
    start = end;
  }
  return text;
}

}  // namespace

void write_help(Console& console, const ProgramTexts& texts, HostKind host) {
  for (std::string_view piece : texts.help) {
    if (host == HostKind::windows) {
      console.write(for_windows(piece));
    } else {
      console.write(piece);
    }
  }
}

std::optional<int> answer_help_or_version(const std::vector<std::string>& args, const ProgramTexts& texts,
                                          Console& console) {
  if (args.size() != 1) return std::nullopt;
  if (args[0] == "--help") {
    write_help(console, texts, host_kind());
    return 0;
  }
  if (args[0] == "--version") {
    console.line(std::string(texts.name) + " (texkit) " + std::string(kit_version()));
    return 0;
  }
  return std::nullopt;
}

}  // namespace kit
