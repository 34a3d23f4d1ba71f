// The host's file system on Windows. Names go to the wide-character API, so
// that every alphabet works; the file system finds names whatever their case
// itself, and drive letters, UNC names and "\" are passed on as they are.
// Outputs are written to a temporary file beside their target that
// MoveFileExW puts in its place when committed. Temporaries are removed when
// the program is stopped with Ctrl+C or Ctrl+Break or its console is closed.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <string>
#include <unordered_map>

#include "common/filesys.h"
#include "common/text_win32.h"

namespace kit {

namespace {

// ---------------------------------------------------------------- temporaries and Ctrl+C

// The temporaries that exist at this moment, for the console control
// handler, which runs on a thread of its own. This is the one piece of
// process-wide state of the kit: a console event can only reach what a
// process holds globally. Slots are claimed and released with atomic
// exchanges, so the handler never sees a half-written entry.
constexpr size_t kTempSlots = 64;
std::atomic<wchar_t*> g_temporaries[kTempSlots];

BOOL WINAPI remove_temporaries(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
      event == CTRL_SHUTDOWN_EVENT) {
    // The temporaries are open with FILE_SHARE_DELETE: they go as soon as
    // the process has ended.
    for (std::atomic<wchar_t*>& slot : g_temporaries) {
      wchar_t* path = slot.load();
      if (path != nullptr) DeleteFileW(path);
    }
  }
  return FALSE;  // the system's own handler ends the program as usual
}

void install_control_handler() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  SetConsoleCtrlHandler(remove_temporaries, TRUE);
}

size_t list_temporary(const std::wstring& path) {
  install_control_handler();
  wchar_t* copy = _wcsdup(path.c_str());
  if (copy == nullptr) return kTempSlots;
  for (size_t i = 0; i < kTempSlots; ++i) {
    wchar_t* expected = nullptr;
    if (g_temporaries[i].compare_exchange_strong(expected, copy)) return i;
  }
  free(copy);
  return kTempSlots;
}

void unlist_temporary(size_t slot) {
  if (slot >= kTempSlots) return;
  free(g_temporaries[slot].exchange(nullptr));
}

// ---------------------------------------------------------------- names

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The part of a path that names no directory entry: "C:\", "C:", "\",
// "\\server\share\" or "\\?\C:\"; empty for a relative path.
size_t root_length(const std::wstring& path) {
  const size_t n = path.size();
  if (n >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // \\server\share (or \\?\ and \\.\ and what follows them)
    size_t i = 2, pieces = 0;
    while (i < n && pieces < 2) {
      while (i < n && !is_separator(path[i])) ++i;
      ++pieces;
      if (pieces < 2 && i < n) ++i;
    }
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0) {
      // \\?\C:\ : the device part and the drive
      i = 4;
      while (i < n && !is_separator(path[i])) ++i;
    }
    return i < n ? i + 1 : i;
  }
  if (n >= 2 && path[1] == L':' && iswalpha(path[0])) return n >= 3 && is_separator(path[2]) ? 3 : 2;
  if (n >= 1 && is_separator(path[0])) return 1;
  return 0;
}

std::wstring join(const std::wstring& dir, const std::wstring& leaf) {
  if (dir.empty()) return leaf;
  return is_separator(dir.back()) || (dir.size() == 2 && dir[1] == L':') ? dir + leaf : dir + L"\\" + leaf;
}

std::wstring parent_of(const std::wstring& path) {
  const size_t root = root_length(path);
  size_t end = path.size();
  while (end > root && !is_separator(path[end - 1])) --end;
  size_t cut = end;
  while (cut > root && is_separator(path[cut - 1])) --cut;
  return path.substr(0, cut);
}

std::wstring leaf_of(const std::wstring& path) {
  size_t end = path.size();
  while (end > root_length(path) && !is_separator(path[end - 1])) --end;
  return path.substr(end);
}

std::wstring without_trailing_separators(std::wstring path) {
  const size_t root = root_length(path);
  while (path.size() > root && is_separator(path.back())) path.pop_back();
  return path;
}

DWORD attributes(const std::wstring& path) { return GetFileAttributesW(path.empty() ? L"." : path.c_str()); }

bool present(const std::wstring& path) { return attributes(path) != INVALID_FILE_ATTRIBUTES; }

// The name a directory entry has on the disk, found by the file system
// itself (no listing): a file replaced under another case keeps its own.
std::wstring name_on_disk(const std::wstring& path) {
  if (path.find_first_of(L"*?") != std::wstring::npos) return leaf_of(path);
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return leaf_of(path);
  FindClose(find);
  return data.cFileName;
}

HANDLE open_for_identity(const std::wstring& path) {
  // No access at all: the file may be open elsewhere in any way. Backup
  // semantics let a directory be opened too.
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<FileId> identity_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber, uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
}

// The path of an open file past every link, without the "\\?\" prefix the
// system puts before it.
std::wstring final_path(HANDLE h) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetFinalPathNameByHandleW(h, buffer, MAX_PATH + 1, FILE_NAME_NORMALIZED);
  std::wstring out;
  if (n == 0) return out;
  if (n > MAX_PATH) {
    out.resize(n);
    n = GetFinalPathNameByHandleW(h, out.data(), n, FILE_NAME_NORMALIZED);
    out.resize(n);
  } else {
    out.assign(buffer, n);
  }
  if (out.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + out.substr(8);
  if (out.compare(0, 4, L"\\\\?\\") == 0) return out.substr(4);
  return out;
}

std::wstring full_path(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.empty() ? L"." : path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(path.empty() ? L"." : path.c_str(), n, out.data(), nullptr);
  out.resize(n);
  return out;
}

std::string folded(const std::wstring& path) {
  std::wstring lower = path;
  if (!lower.empty()) CharLowerBuffW(lower.data(), DWORD(lower.size()));
  return from_wide(lower);
}

// ---------------------------------------------------------------- handles

class Win32Handle : public FileHandle {
 public:
  explicit Win32Handle(HANDLE h) : h_(h) {}
  ~Win32Handle() override { (void)Win32Handle::close(); }

  size_t read(void* buffer, size_t n) override {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t moved = 0;
    while (h_ != INVALID_HANDLE_VALUE && moved < n) {
      DWORD got = 0;
      const DWORD want = DWORD(std::min<size_t>(n - moved, 1u << 30));
      if (!ReadFile(h_, out + moved, want, &got, nullptr) || got == 0) break;
      moved += got;
    }
    return moved;
  }
  size_t write(const void* buffer, size_t n) override {
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t moved = 0;
    while (h_ != INVALID_HANDLE_VALUE && moved < n) {
      DWORD put = 0;
      const DWORD want = DWORD(std::min<size_t>(n - moved, 1u << 30));
      if (!WriteFile(h_, in + moved, want, &put, nullptr) || put == 0) break;
      moved += put;
    }
    return moved;
  }
  bool seek(uint64_t position) override {
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(position);
    return h_ != INVALID_HANDLE_VALUE && SetFilePointerEx(h_, to, nullptr, FILE_BEGIN);
  }
  uint64_t size() override {
    LARGE_INTEGER size;
    if (h_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(h_, &size)) return 0;
    return uint64_t(size.QuadPart);
  }
  bool close() override {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  std::optional<FileId> id() override { return identity_of(h_); }

 protected:
  HANDLE h_;
};

// An output written to a temporary beside its target and moved over it when
// committed.
class TemporaryOutput : public Win32Handle {
 public:
  TemporaryOutput(HANDLE h, std::wstring temporary, std::wstring target)
      : Win32Handle(h),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        slot_(list_temporary(temporary_)) {}
  ~TemporaryOutput() override { TemporaryOutput::discard(); }

  bool commit() override {
    if (done_) return false;
    done_ = true;
    const bool ok =
        Win32Handle::close() && MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) DeleteFileW(temporary_.c_str());
    unlist_temporary(slot_);
    return ok;
  }
  void discard() override {
    if (done_) return;
    done_ = true;
    (void)Win32Handle::close();
    DeleteFileW(temporary_.c_str());
    unlist_temporary(slot_);
  }

 private:
  std::wstring temporary_;
  std::wstring target_;  // the file itself, past any link
  size_t slot_;
  bool done_ = false;
};

// An output that goes straight to its target: a device (NUL, a serial port)
// or a pipe, which has no directory entry to replace.
class DirectOutput : public Win32Handle {
 public:
  using Win32Handle::Win32Handle;
  void discard() override { (void)close(); }
};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- RealFileSystem

struct RealFileSystem::State {
  // Typed spellings by their upper-case form.
  std::unordered_map<std::string, std::string> spellings;
  uint64_t temporaries_made = 0;

  // A component as the user typed it: the whole name, or the name before a
  // default extension the program added ("WALL.bm" typed as "wall").
  std::string spelled(const std::string& part) const {
    if (auto typed = spellings.find(part); typed != spellings.end()) return typed->second;
    const size_t dot = part.rfind('.');
    if (dot != std::string::npos && dot > 0) {
      if (auto typed = spellings.find(part.substr(0, dot)); typed != spellings.end()) {
        return typed->second + part.substr(dot);
      }
    }
    return part;
  }

  // The host path of a formed name: the root as it is, each existing
  // component under its name on the disk, each new one as the user typed it.
  std::wstring resolve(std::string_view name) const {
    const std::wstring whole = to_wide(name);
    if (whole.empty() && !name.empty()) return {};
    const size_t root = root_length(whole);
    std::wstring path = whole.substr(0, root);
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    size_t i = root;
    while (i < whole.size()) {
      size_t end = i;
      while (end < whole.size() && !is_separator(whole[end])) ++end;
      const std::wstring part = whole.substr(i, end - i);
      if (!part.empty()) {
        std::wstring candidate = join(path, part);
        if (part != L"." && part != L"..") {
          if (present(candidate)) {
            candidate = join(path, name_on_disk(candidate));
          } else {
            const std::wstring typed = to_wide(spelled(from_wide(part)));
            candidate = join(path, typed.empty() ? part : typed);
          }
        }
        path = candidate;
      }
      if (end < whole.size()) {
        if (path.empty() || !is_separator(path.back())) path += L'\\';
      }
      i = end + 1;
    }
    return path;
  }
};

RealFileSystem::RealFileSystem() : state_(std::make_unique<State>()) {}
RealFileSystem::~RealFileSystem() = default;

// The file system keeps no listings here: nothing to update.
void RealFileSystem::forget(const std::string& path) { (void)path; }

void RealFileSystem::note_spellings(std::string_view text) {
  // Kept in UTF-8, as resolve() asks for them: a name of a makefile in the
  // ANSI code page ("t\xFCr.bm") is converted as to_wide reads the name
  // formed from it.
  for_each_typed_component(text, [this](std::string_view part) {
    const std::string typed = as_utf8(part);
    state_->spellings[upper(typed)] = typed;
  });
}

std::string RealFileSystem::resolve(std::string_view name) { return from_wide(state_->resolve(name)); }

std::unique_ptr<FileHandle> RealFileSystem::open_read(std::string_view name) {
  const std::wstring path = state_->resolve(name);
  if (path.empty()) return nullptr;
  // Others may go on reading, writing or replacing the file meanwhile, as
  // on POSIX; a directory does not open.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32Handle>(h);
}

std::unique_ptr<FileHandle> RealFileSystem::create(std::string_view name) {
  const std::wstring path = state_->resolve(name);
  if (path.empty() || is_separator(path.back()) || path.back() == L':') return nullptr;
  const DWORD attrs = attributes(path);
  const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
  if (exists && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  std::wstring target = path;
  if (exists) {
    HANDLE h = open_for_identity(path);
    if (h != INVALID_HANDLE_VALUE) {
      const DWORD type = GetFileType(h);
      // The file itself, past a link, so that the link stays a link.
      if (type == FILE_TYPE_DISK && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const std::wstring real = final_path(h);
        if (!real.empty()) target = real;
      }
      CloseHandle(h);
      if (type != FILE_TYPE_DISK) {
        // A device or pipe is written in place.
        HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (out == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<DirectOutput>(out);
      }
    }
  }
  const std::wstring dir = parent_of(target);
  std::wstring leaf = leaf_of(target);
  // A name beside the target; its length stays within what every file
  // system allows.
  if (leaf.size() > 180) leaf.resize(180);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring temporary = join(dir, L"." + leaf + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                                 std::to_wstring(++state_->temporaries_made) + L".tmp");
    // FILE_SHARE_DELETE lets the Ctrl+C handler remove it while it is open.
    HANDLE h = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return nullptr;
    }
    return std::make_unique<TemporaryOutput>(h, temporary, target);
  }
  return nullptr;
}

bool RealFileSystem::remove(std::string_view name) { return DeleteFileW(state_->resolve(name).c_str()) != 0; }

bool RealFileSystem::exists(std::string_view name) {
  return present(without_trailing_separators(state_->resolve(name)));
}

bool RealFileSystem::is_directory(std::string_view name) {
  const DWORD attrs = attributes(without_trailing_separators(state_->resolve(name)));
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool RealFileSystem::make_directory(std::string_view name) {
  const std::wstring path = without_trailing_separators(state_->resolve(name));
  CreateDirectoryW(path.c_str(), nullptr);
  const DWORD attrs = attributes(path);
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

OutputPlace RealFileSystem::output_place(std::string_view name) {
  OutputPlace place;
  const std::wstring path = state_->resolve(name);
  HANDLE h = open_for_identity(path);
  if (h != INVALID_HANDLE_VALUE) {
    place.id = identity_of(h);
    const std::wstring real = final_path(h);
    CloseHandle(h);
    if (!real.empty()) {
      place.key = folded(real);
      return place;
    }
  }
  // A new file: where its folder really is, and its name there.
  const std::wstring whole = full_path(path);
  HANDLE dir = open_for_identity(parent_of(whole));
  if (dir != INVALID_HANDLE_VALUE) {
    const std::wstring real = final_path(dir);
    CloseHandle(dir);
    if (!real.empty()) {
      place.key = folded(join(real, leaf_of(whole)));
      return place;
    }
  }
  place.key = folded(whole);
  return place;
}

}  // namespace kit
