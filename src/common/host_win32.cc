// The host facts on Windows. Arguments come from the wide command line, so
// that names in any alphabet arrive intact, with their wildcards expanded;
// console text goes out with CR LF line ends, in UTF-16 to a console window
// and in UTF-8 to a pipe or file.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>  // after windows.h, whose types it uses
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>

#include "common/host.h"
#include "common/host_win32.h"
#include "common/text_win32.h"

namespace kit {

uint64_t host_physical_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

void host_advise_huge_pages(void* start, size_t size) {
  // Large pages on Windows need a privilege that ordinary accounts lack.
  (void)start;
  (void)size;
}

// ---------------------------------------------------------------- arguments

namespace {

// One argument as typed: its characters, and for each whether it was
// quoted (between double quotes, or escaped by a backslash).
struct TypedArgument {
  std::wstring text;
  std::vector<bool> quoted;
  void add(wchar_t c, bool was_quoted) {
    text += c;
    quoted.push_back(was_quoted);
  }
};

// The arguments after the program's name, split by the rules of the C
// runtime: blanks and tabs separate arguments outside double quotes; 2n
// backslashes before a quote are n backslashes and the quote opens or
// closes, 2n+1 are n and a quote; "" inside quotes is a quote; other
// backslashes are themselves.
std::vector<TypedArgument> split_typed(std::wstring_view line) {
  const size_t n = line.size();
  size_t i = 0;
  // The program's name runs to the next blank, or inside quotes to the next
  // quote; backslashes are part of it.
  if (i < n && line[i] == L'"') {
    ++i;
    while (i < n && line[i++] != L'"') {
    }
  } else {
    while (i < n && line[i] != L' ' && line[i] != L'\t') ++i;
  }
  std::vector<TypedArgument> args;
  for (;;) {
    while (i < n && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i >= n) break;
    TypedArgument arg;
    bool in_quotes = false;
    while (i < n && (in_quotes || (line[i] != L' ' && line[i] != L'\t'))) {
      if (line[i] == L'\\') {
        size_t backslashes = 0;
        while (i < n && line[i] == L'\\') {
          ++backslashes;
          ++i;
        }
        const bool before_quote = i < n && line[i] == L'"';
        for (size_t k = 0; k < (before_quote ? backslashes / 2 : backslashes); ++k) arg.add(L'\\', in_quotes);
        if (before_quote && backslashes % 2 == 1) {
          arg.add(L'"', true);
          ++i;
        }
      } else if (line[i] == L'"') {
        if (in_quotes && i + 1 < n && line[i + 1] == L'"') {
          arg.add(L'"', true);
          i += 2;
        } else {
          in_quotes = !in_quotes;
          ++i;
        }
      } else {
        arg.add(line[i++], in_quotes);
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

bool is_wildcard(const TypedArgument& arg, size_t i) {
  return !arg.quoted[i] && (arg.text[i] == L'*' || arg.text[i] == L'?');
}

std::wstring upper(std::wstring_view text) {
  std::wstring out(text);
  if (!out.empty()) CharUpperBuffW(out.data(), DWORD(out.size()));
  return out;
}

// Whether `name` matches the pattern of the argument's characters from
// `start` on; both upper-cased.
bool matches(const TypedArgument& arg, size_t start, const std::wstring& pattern, const std::wstring& name) {
  const size_t pattern_size = pattern.size();
  size_t p = 0, n = 0;
  size_t star = std::wstring::npos, resume = 0;
  auto wild = [&](size_t k, wchar_t c) { return is_wildcard(arg, start + k) && pattern[k] == c; };
  while (n < name.size()) {
    if (p < pattern_size && wild(p, L'*')) {
      star = p++;
      resume = n;
    } else if (p < pattern_size && (wild(p, L'?') || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern_size && wild(p, L'*')) ++p;
  return p == pattern_size;
}

// The names an argument stands for: the matches of its wildcards, or the
// argument itself.
std::vector<std::wstring> expanded(const TypedArgument& arg) {
  const std::wstring& text = arg.text;
  if (text.empty() || text[0] == L'/' || text[0] == L'-') return {text};
  size_t file = text.find_last_of(L"\\/");
  file = file == std::wstring::npos ? (text.size() >= 2 && text[1] == L':' ? 2 : 0) : file + 1;
  bool wild_file = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!is_wildcard(arg, i)) continue;
    if (i < file) return {text};  // only the file part is a pattern
    wild_file = true;
  }
  if (!wild_file) return {text};

  const std::wstring folder = text.substr(0, file);
  const std::wstring pattern = upper(text.substr(file));
  const bool dot_pattern = text[file] == L'.';
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileExW((folder + L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      // Wine marks the names beginning with "." hidden, as Unix hides them.
      if ((name[0] == L'.' || (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)) && !dot_pattern) continue;
      if (matches(arg, file, pattern, upper(name))) names.push_back(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  if (names.empty()) return {text};
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    const int order = CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE);
    return order != CSTR_EQUAL ? order == CSTR_LESS_THAN : a < b;
  });
  for (std::wstring& name : names) name = folder + name;
  return names;
}

}  // namespace

std::vector<std::string> arguments_of_command_line(std::wstring_view line) {
  // CommandLineToArgvW is the authority on what each argument is; the
  // split here also knows what was quoted. Where the two disagree (runs of
  // quotes, which versions of Windows read differently) its arguments are
  // taken as they are.
  const std::wstring whole(line);
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(whole.c_str(), &count);
  if (wide == nullptr) return {};
  std::vector<std::wstring> system;
  for (int i = 1; i < count; ++i) system.emplace_back(wide[i]);
  LocalFree(wide);
  // CommandLineToArgvW takes an empty line as the program's own name alone.
  const std::vector<TypedArgument> typed = split_typed(line);
  const bool same = typed.size() == system.size() &&
                    std::equal(typed.begin(), typed.end(), system.begin(),
                               [](const TypedArgument& a, const std::wstring& b) { return a.text == b; });
  std::vector<std::string> args;
  if (!same) {
    for (const std::wstring& arg : system) args.push_back(from_wide(arg));
    return args;
  }
  for (const TypedArgument& arg : typed) {
    for (const std::wstring& name : expanded(arg)) args.push_back(from_wide(name));
  }
  return args;
}

std::vector<std::string> host_arguments(int argc, char** argv) {
  // The narrow argv would have lost every letter outside the ANSI code
  // page, and the C runtime's own wildcard expansion knows no quotes.
  const wchar_t* line = GetCommandLineW();
  if (line == nullptr) {
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
  }
  return arguments_of_command_line(line);
}

// ---------------------------------------------------------------- console

namespace {

HANDLE stdout_handle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool is_console(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// Text with every "\n" that has no "\r" before it made "\r\n".
std::string with_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Whether the process was started by another Windows program. Wine gives
// a program started from a Unix shell a console of its own, and no parent.
bool has_windows_parent() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return true;
  const DWORD self = GetCurrentProcessId();
  bool parent = true;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID != 0;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
}

// Keys that only change another key.
bool is_modifier(WORD key) {
  return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LWIN || key == VK_RWIN ||
         key == VK_CAPITAL || key == VK_NUMLOCK || key == VK_SCROLL;
}

}  // namespace

bool host_stdout_is_terminal() { return is_console(stdout_handle()); }

void host_write_stdout(std::string_view text) {
  // The kit supplies the line ends itself: the C runtime's own text mode
  // would turn a "\r\n" already there into "\r\r\n".
  static const bool binary = _setmode(_fileno(stdout), _O_BINARY) != -1;
  (void)binary;
  const std::string lines = with_crlf(text);
  HANDLE out = stdout_handle();
  if (is_console(out)) {
    std::fflush(stdout);
    const std::wstring wide = to_wide(lines);
    DWORD written = 0;
    if (!wide.empty() && WriteConsoleW(out, wide.data(), DWORD(wide.size()), &written, nullptr)) return;
  }
  // A pipe or file gets UTF-8 whatever the console's code page: a name read
  // from a makefile in the ANSI code page is converted like the rest.
  const std::string utf8 = as_utf8(lines);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

void host_flush_stdout() { std::fflush(stdout); }

bool host_console_is_its_own() {
  DWORD ids[2];
  if (GetConsoleProcessList(ids, 2) != 1) return false;
  // A program started without a console window (CREATE_NO_WINDOW, as build
  // tools and scripts start it) has a console of its own that nobody sees:
  // waiting for a key there would never end.
  if (GetConsoleWindow() == nullptr) return false;
  if (!is_console(GetStdHandle(STD_INPUT_HANDLE)) || !is_console(stdout_handle())) return false;
  return has_windows_parent();
}

void host_wait_for_key(std::string_view prompt) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (!is_console(in)) return;
  // Keys pressed while the program ran do not close the window unread.
  FlushConsoleInputBuffer(in);
  host_write_stdout(std::string(prompt) + "\n");
  host_flush_stdout();
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(in, &record, 1, &read) && read == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !is_modifier(record.Event.KeyEvent.wVirtualKeyCode)) {
      return;
    }
  }
}

bool host_set_working_folder(const std::string& folder) { return SetCurrentDirectoryW(to_wide(folder).c_str()) != 0; }

HostKind host_kind() { return HostKind::windows; }

// The Windows screen finds out for itself whether a desktop can be shown.
bool host_lacks_display() { return false; }

}  // namespace kit
