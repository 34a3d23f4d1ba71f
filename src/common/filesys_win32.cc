// The host's file system on Windows. Names go to the wide-character API, so
// that every alphabet works; the file system finds names whatever their case
// itself, and drive letters, UNC names and "\" are passed on as they are.
// Outputs are written to a temporary file beside their target that
// MoveFileExW puts in its place when committed. Temporaries are removed when
// the program is stopped with Ctrl+C or Ctrl+Break or its console is closed.
// A temporary whose path would pass MAX_PATH is reached by its "\\?\" form,
// so that only the target's own path has to fit the system's limits.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/filesys.h"
#include "common/same_bytes.h"
#include "common/text_win32.h"

namespace kit {

namespace {

// ---------------------------------------------------------------- reasons

std::string reason(Reason r) { return std::string(reason_text(r)); }

// ERROR_DISK_QUOTA_EXCEEDED, which not every SDK's headers name.
constexpr DWORD kDiskQuotaExceeded = 1295;

std::string reason_of(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return {};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return reason(Reason::not_found);
    case ERROR_ACCESS_DENIED:
      return reason(Reason::permission_denied);
    case ERROR_WRITE_PROTECT:
      return reason(Reason::read_only_file_system);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return reason(Reason::no_space);
    case kDiskQuotaExceeded:
      return reason(Reason::quota_exceeded);
    case ERROR_FILENAME_EXCED_RANGE:
      return reason(Reason::name_too_long);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return reason(Reason::in_use);
    case ERROR_DIRECTORY:
      return reason(Reason::not_a_directory);
    case ERROR_FILE_TOO_LARGE:
      return reason(Reason::file_too_large);
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
      return reason(Reason::io_error);
    case ERROR_TOO_MANY_OPEN_FILES:
      return reason(Reason::too_many_open_files);
    case ERROR_CANT_RESOLVE_FILENAME:
      return reason(Reason::link_loop);
    default:
      break;
  }
  // The system's own words, as a reason reads: lower case, no full stop.
  wchar_t* text = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (iswspace(words.back()) || words.back() == L'.')) words.pop_back();
  if (words.empty()) return "system error " + std::to_string(error);
  words[0] = wchar_t(towlower(words[0]));
  return from_wide(words);
}

// ---------------------------------------------------------------- temporaries and Ctrl+C

// The temporaries that exist at this moment, for the console control
// handler, which runs on a thread of its own. This is the one piece of
// process-wide state of the kit: a console event can only reach what a
// process holds globally. Slots are claimed and released with atomic
// exchanges, so the handler never sees a half-written entry.
constexpr size_t kTempSlots = 64;
std::atomic<wchar_t*> g_temporaries[kTempSlots];

// The handler runs beside the program, so making a temporary and listing it,
// or moving it into place and unlisting it, are done under this lock. The
// handler takes it and never gives it back: nothing is made or moved any
// more while the program ends.
std::atomic_flag g_temporaries_lock = ATOMIC_FLAG_INIT;

class TemporariesLocked {
 public:
  TemporariesLocked() {
    while (g_temporaries_lock.test_and_set(std::memory_order_acquire)) Sleep(0);
  }
  ~TemporariesLocked() { g_temporaries_lock.clear(std::memory_order_release); }
  TemporariesLocked(const TemporariesLocked&) = delete;
  TemporariesLocked& operator=(const TemporariesLocked&) = delete;
};

BOOL WINAPI remove_temporaries(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
      event == CTRL_SHUTDOWN_EVENT) {
    while (g_temporaries_lock.test_and_set(std::memory_order_acquire)) Sleep(0);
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

std::wstring full_path(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.empty() ? L"." : path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(path.empty() ? L"." : path.c_str(), n, out.data(), nullptr);
  out.resize(n);
  return out;
}

// The path as the system takes it at any length: its "\\?\" form when it
// would pass MAX_PATH.
std::wstring reachable(const std::wstring& path) {
  if (path.size() < MAX_PATH - 1 || path.compare(0, 4, L"\\\\?\\") == 0) return path;
  const std::wstring full = full_path(path);
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The name of a temporary for the target `leaf`: "LEAF.texkit-PID.tmp", or
// "LEAF.texkit-PID-N.tmp" for the N-th try, LEAF cut short where the name
// would pass the 255 characters a name may have.
constexpr std::wstring_view kTemporaryMark = L".texkit-";
constexpr size_t kNameMax = 255;

std::wstring temporary_name(const std::wstring& leaf, DWORD pid, int attempt) {
  std::wstring suffix = std::wstring(kTemporaryMark) + std::to_wstring(pid);
  if (attempt > 1) suffix += L"-" + std::to_wstring(attempt);
  suffix += L".tmp";
  size_t keep = leaf.size();
  if (keep + suffix.size() > kNameMax) {
    keep = kNameMax - suffix.size();
    if (keep > 0 && leaf[keep - 1] >= 0xD800 && leaf[keep - 1] < 0xDC00) --keep;  // a whole surrogate pair
  }
  return leaf.substr(0, keep) + suffix;
}

// A temporary of the kit found in a folder: its target's name (perhaps cut
// short) and the process that made it; pid 0 when the name is none.
struct Leftover {
  std::wstring prefix;
  DWORD pid = 0;
};

Leftover parse_leftover(const std::wstring& name) {
  constexpr std::wstring_view tail = L".tmp";
  Leftover t;
  if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return t;
  const size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::wstring::npos || mark == 0) return t;
  const size_t from = mark + kTemporaryMark.size();
  const std::wstring middle = name.substr(from, name.size() - tail.size() - from);
  const size_t dash = middle.find(L'-');
  const std::wstring pid = middle.substr(0, dash);
  const std::wstring attempt = dash == std::wstring::npos ? L"1" : middle.substr(dash + 1);
  auto digits = [](const std::wstring& s) {
    return !s.empty() && s.size() <= 10 &&
           std::all_of(s.begin(), s.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
  };
  if (!digits(pid) || !digits(attempt)) return t;
  t.prefix = name.substr(0, mark);
  t.pid = DWORD(std::wcstoul(pid.c_str(), nullptr, 10));
  return t;
}

bool process_alive(DWORD pid) {
  if (pid == GetCurrentProcessId()) return true;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;  // denied: someone's, alive
  const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return alive;
}

// Removes the temporaries that an earlier run left for the target `leaf` in
// `dir` and that no process is writing any more.
void remove_leftovers(const std::wstring& dir, const std::wstring& leaf) {
  // A cut-short name begins with a cut of the target's name.
  const size_t cut = std::min<size_t>(leaf.size(), kNameMax - 30);
  const std::wstring pattern = join(dir, leaf.substr(0, cut) + L"*" + std::wstring(kTemporaryMark) + L"*.tmp");
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(reachable(pattern).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    const Leftover t = parse_leftover(name);
    if (t.pid == 0) continue;
    const bool mine =
        t.prefix == leaf || (t.prefix.size() < leaf.size() && leaf.compare(0, t.prefix.size(), t.prefix) == 0 &&
                             name.size() + (leaf.size() - t.prefix.size()) > kNameMax);
    if (mine && !process_alive(t.pid)) DeleteFileW(reachable(join(dir, name)).c_str());
  } while (FindNextFileW(find, &data));
  FindClose(find);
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
    error_ = ERROR_SUCCESS;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t moved = 0;
    while (h_ != INVALID_HANDLE_VALUE && moved < n) {
      DWORD got = 0;
      const DWORD want = DWORD(std::min<size_t>(n - moved, 1u << 30));
      if (!ReadFile(h_, out + moved, want, &got, nullptr)) {
        error_ = GetLastError();
        break;
      }
      if (got == 0) break;
      moved += got;
    }
    return moved;
  }
  size_t write(const void* buffer, size_t n) override {
    error_ = ERROR_SUCCESS;
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t moved = 0;
    while (h_ != INVALID_HANDLE_VALUE && moved < n) {
      DWORD put = 0;
      const DWORD want = DWORD(std::min<size_t>(n - moved, 1u << 30));
      if (!WriteFile(h_, in + moved, want, &put, nullptr)) {
        error_ = GetLastError();
        break;
      }
      if (put == 0) break;
      moved += put;
    }
    return moved;
  }
  bool seek(uint64_t position) override {
    error_ = ERROR_SUCCESS;
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(position);
    if (h_ != INVALID_HANDLE_VALUE && SetFilePointerEx(h_, to, nullptr, FILE_BEGIN)) return true;
    error_ = GetLastError();
    return false;
  }
  uint64_t size() override {
    LARGE_INTEGER size;
    if (h_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(h_, &size)) return 0;
    return uint64_t(size.QuadPart);
  }
  bool close() override {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const bool ok = CloseHandle(h_) != 0;
    if (!ok) error_ = GetLastError();
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }
  std::optional<FileId> id() override { return identity_of(h_); }
  std::string failure() override { return reason_of(error_); }

 protected:
  HANDLE h_;
  DWORD error_ = ERROR_SUCCESS;
};

// Whether another program holds the file open in a way that keeps it from
// being replaced (opened without FILE_SHARE_DELETE).
bool held_open_elsewhere(const std::wstring& path) {
  HANDLE probe = CreateFileW(reachable(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// An output written to a temporary beside its target and moved over it when
// committed.
//
// An output over an existing file compares first: as long as what the
// program writes is what the file holds already, the temporary stays empty.
// When the output ends with the file's own bytes, the file stays as it is,
// stamped with the time as a rewrite would stamp it, and the temporary goes:
// nothing is flushed or moved. At the first byte that differs, the bytes
// that matched are copied into the temporary from the file and the output
// goes on as any other. (The temporary is made at once all the same, so
// that a folder that refuses it is said when the output is created.)
class TemporaryOutput : public Win32Handle {
 public:
  TemporaryOutput(HANDLE h, std::wstring temporary, std::wstring target, bool replaces, size_t slot)
      : Win32Handle(h),
        temporary_(std::move(temporary)),
        target_path_(std::move(target)),
        replaces_(replaces),
        slot_(slot) {
    if (replaces_) start_comparing();
  }
  ~TemporaryOutput() override { TemporaryOutput::discard(); }

  size_t write(const void* buffer, size_t n) override {
    if (same_) {
      if (same_->next(buffer, n, read_target())) return n;
      if (!stop_comparing()) return 0;
    }
    return Win32Handle::write(buffer, n);
  }
  size_t read(void* buffer, size_t n) override { return stop_comparing() ? Win32Handle::read(buffer, n) : 0; }
  bool seek(uint64_t position) override { return stop_comparing() && Win32Handle::seek(position); }
  uint64_t size() override { return same_ ? same_->matched() : Win32Handle::size(); }
  std::optional<FileId> id() override { return stop_comparing() ? Win32Handle::id() : std::nullopt; }

  bool commit() override {
    if (done_) return false;
    if (same_ && same_->whole() && unchanged_target_kept()) {
      discard();
      return true;
    }
    if (!stop_comparing()) {
      discard();
      return false;
    }
    done_ = true;
    // A replace reaches the disk before it takes its target's place, and the
    // move with it, so that a power loss leaves the one file or the other.
    bool ok = !replaces_ || FlushFileBuffers(h_);
    if (!ok) error_ = GetLastError();
    ok = Win32Handle::close() && ok;
    TemporariesLocked locked;
    const DWORD how = MOVEFILE_REPLACE_EXISTING | (replaces_ ? MOVEFILE_WRITE_THROUGH : 0);
    if (ok && !MoveFileExW(temporary_.c_str(), reachable(target_path_).c_str(), how)) {
      error_ = GetLastError();
      if (error_ == ERROR_ACCESS_DENIED && held_open_elsewhere(target_path_)) error_ = ERROR_SHARING_VIOLATION;
      ok = false;
    }
    if (!ok) DeleteFileW(temporary_.c_str());
    unlist_temporary(slot_);
    return ok;
  }
  void discard() override {
    if (done_) return;
    done_ = true;
    close_target();
    (void)Win32Handle::close();
    TemporariesLocked locked;
    DeleteFileW(temporary_.c_str());
    unlist_temporary(slot_);
  }

 private:
  void start_comparing() {
    // Reading, and setting its times; others may go on reading, writing or
    // removing it meanwhile, as they could before.
    target_ = CreateFileW(reachable(target_path_).c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    LARGE_INTEGER size;
    if (target_ != INVALID_HANDLE_VALUE && GetFileType(target_) == FILE_TYPE_DISK && GetFileSizeEx(target_, &size)) {
      same_.emplace(uint64_t(size.QuadPart));
    } else {
      close_target();
    }
  }

  SameBytes::ReadAt read_target() const {
    return [h = target_](uint8_t* out, size_t n, uint64_t position) {
      size_t moved = 0;
      while (moved < n) {
        OVERLAPPED at{};
        at.Offset = DWORD(position + moved);
        at.OffsetHigh = DWORD((position + moved) >> 32);
        DWORD got = 0;
        const DWORD want = DWORD(std::min<size_t>(n - moved, 1u << 30));
        if (!ReadFile(h, out + moved, want, &got, &at) || got == 0) return false;
        moved += got;
      }
      return true;
    };
  }

  // The target holds what was written: it stays, its times those of a file
  // written now. False when they cannot be set; it is then written anew.
  bool unchanged_target_kept() {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(target_, &size) || uint64_t(size.QuadPart) != same_->matched()) return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    if (!SetFileTime(target_, nullptr, &now, &now)) return false;
    close_target();
    return true;
  }

  // Ends the comparing: copies into the temporary the bytes that matched the
  // target, which are the target's first bytes. False when the output
  // cannot go on.
  bool stop_comparing() {
    if (!same_) return h_ != INVALID_HANDLE_VALUE;
    const bool ok = same_->copy_matched(read_target(), [this](const uint8_t* in, size_t n) {
      if (Win32Handle::write(in, n) == n) return true;
      if (error_ == ERROR_SUCCESS) error_ = ERROR_WRITE_FAULT;
      return false;
    });
    if (!ok && error_ == ERROR_SUCCESS) error_ = ERROR_READ_FAULT;
    close_target();
    return ok;
  }

  void close_target() {
    if (target_ != INVALID_HANDLE_VALUE) CloseHandle(target_);
    target_ = INVALID_HANDLE_VALUE;
    same_.reset();
  }

  std::wstring temporary_;    // as the system takes it at any length
  std::wstring target_path_;  // the file itself, past any link
  bool replaces_;             // an existing file is replaced
  size_t slot_;
  bool done_ = false;
  HANDLE target_ = INVALID_HANDLE_VALUE;  // the target, while what is written matches it
  std::optional<SameBytes> same_;         // and how far it matches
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
  // Why the last operation that failed did.
  std::string failure;

  std::nullptr_t fail(std::string reason) {
    failure = std::move(reason);
    return nullptr;
  }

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
    // A spelling in upper case is the name as formed already: it is not kept,
    // and it takes the place of one typed before in another case.
    const std::string typed = as_utf8(part);
    std::string key = upper(typed);
    if (key == typed) {
      state_->spellings.erase(key);
    } else {
      state_->spellings[std::move(key)] = typed;
    }
  });
}

std::string RealFileSystem::resolve(std::string_view name) { return from_wide(state_->resolve(name)); }

std::string RealFileSystem::failure() { return state_->failure; }

// Windows flushes each replace as it is made: it has no flush of many files
// at once for a program without administrator rights.
void RealFileSystem::hold_replaces() {}

std::vector<LostOutput> RealFileSystem::settle() { return {}; }

std::unique_ptr<FileHandle> RealFileSystem::open_read(std::string_view name) {
  state_->failure.clear();
  const std::wstring path = state_->resolve(name);
  if (path.empty()) return state_->fail(reason(Reason::not_found));
  // Others may go on reading, writing or replacing the file meanwhile, as
  // on POSIX; a directory does not open.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD attrs = attributes(path);
    const bool folder = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
    if (folder) return state_->fail(reason(Reason::is_a_directory));
    // A name no file can have, as a wildcard that matched nothing ("*.bm"
    // as cmd hands it over), names no file: said as on POSIX.
    return state_->fail(error == ERROR_INVALID_NAME ? reason(Reason::not_found) : reason_of(error));
  }
  return std::make_unique<Win32Handle>(h);
}

std::unique_ptr<FileHandle> RealFileSystem::create(std::string_view name) {
  state_->failure.clear();
  const std::wstring path = state_->resolve(name);
  if (path.empty()) return state_->fail(reason(Reason::not_found));
  if (is_separator(path.back()) || path.back() == L':') return state_->fail(reason(Reason::is_a_directory));
  const DWORD attrs = attributes(path);
  const bool exists = attrs != INVALID_FILE_ATTRIBUTES;
  if (exists && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return state_->fail(reason(Reason::is_a_directory));
  std::wstring target = path;
  DWORD kept_attrs = 0;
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
        if (out == INVALID_HANDLE_VALUE) return state_->fail(reason_of(GetLastError()));
        return std::make_unique<DirectOutput>(out);
      }
    }
    const DWORD target_attrs = target == path ? attrs : attributes(target);
    // A file the user protected from writing is refused, as copy refuses it;
    // one that another program holds open cannot be replaced.
    if (target_attrs != INVALID_FILE_ATTRIBUTES && (target_attrs & FILE_ATTRIBUTE_READONLY)) {
      return state_->fail(reason(Reason::write_protected));
    }
    if (held_open_elsewhere(target)) return state_->fail(reason(Reason::in_use));
    // The new file keeps the attributes the user set on the one it replaces.
    if (target_attrs != INVALID_FILE_ATTRIBUTES) {
      kept_attrs = target_attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    }
  }
  const std::wstring dir = parent_of(target);
  const std::wstring leaf = leaf_of(target);
  remove_leftovers(dir, leaf);
  install_control_handler();
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::wstring temporary = reachable(join(dir, temporary_name(leaf, GetCurrentProcessId(), attempt)));
    TemporariesLocked locked;
    // FILE_SHARE_DELETE lets the Ctrl+C handler remove it while it is open.
    HANDLE h = CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | kept_attrs, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      // Without a new entry in the folder there is no replace in one step,
      // even where the target itself could be written.
      return state_->fail(error == ERROR_ACCESS_DENIED ? reason(Reason::folder_not_writable) : reason_of(error));
    }
    const size_t slot = list_temporary(temporary);
    if (slot == kTempSlots) {
      CloseHandle(h);
      DeleteFileW(temporary.c_str());
      return state_->fail(reason(Reason::too_many_open_files));
    }
    return std::make_unique<TemporaryOutput>(h, temporary, target, exists, slot);
  }
  return state_->fail(reason_of(ERROR_FILE_EXISTS));
}

bool RealFileSystem::remove(std::string_view name) {
  state_->failure.clear();
  if (DeleteFileW(state_->resolve(name).c_str())) return true;
  state_->failure = reason_of(GetLastError());
  return false;
}

bool RealFileSystem::exists(std::string_view name) {
  return present(without_trailing_separators(state_->resolve(name)));
}

bool RealFileSystem::is_directory(std::string_view name) {
  const DWORD attrs = attributes(without_trailing_separators(state_->resolve(name)));
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool RealFileSystem::is_device(std::string_view name) {
  // Windows keeps its device names in every folder, whatever follows a dot
  // ("NUL", "nul.txt", "C:\\x\\CON"), and under "\\\\.\\".
  if (name.starts_with("\\\\.\\")) return true;
  const size_t slash = name.find_last_of("\\/:");
  std::string base(name.substr(slash == std::string_view::npos ? 0 : slash + 1));
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (base == "NUL" || base == "CON" || base == "PRN" || base == "AUX" || base == "CONIN$" || base == "CONOUT$") {
    return true;
  }
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

bool RealFileSystem::make_directory(std::string_view name) {
  state_->failure.clear();
  const std::wstring path = without_trailing_separators(state_->resolve(name));
  const DWORD error = CreateDirectoryW(path.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
  const DWORD attrs = attributes(path);
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return true;
  state_->failure =
      error == ERROR_SUCCESS || error == ERROR_ALREADY_EXISTS ? reason(Reason::not_a_directory) : reason_of(error);
  return false;
}

bool RealFileSystem::remove_directory(std::string_view name) {
  state_->failure.clear();
  if (RemoveDirectoryW(without_trailing_separators(state_->resolve(name)).c_str())) return true;
  state_->failure = reason_of(GetLastError());
  return false;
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
