// The host's file system on POSIX systems: names resolved case-insensitively
// against cached directory listings, and outputs written to a temporary file
// beside their target that is renamed over it when committed, the way git's
// lock files work. Temporaries are removed on every exit path, including the
// signals that end a program at the terminal.
//
// Every operation on a temporary goes through an open descriptor of its
// folder (openat, renameat), so that only the temporary's own name, never a
// path longer than the target's, has to fit the system's limits.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/filesys.h"
#include "common/names.h"
#include "common/posix_system.h"
#include "common/same_bytes.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- reasons

std::string reason_of(int error) {
  switch (error) {
    case 0:
      return {};
    case ENOENT:
      return std::string(reason_text(Reason::not_found));
    case EACCES:
    case EPERM:
      return std::string(reason_text(Reason::permission_denied));
    case EROFS:
      return std::string(reason_text(Reason::read_only_file_system));
    case ENOSPC:
      return std::string(reason_text(Reason::no_space));
    case EDQUOT:
      return std::string(reason_text(Reason::quota_exceeded));
    case ENAMETOOLONG:
      return std::string(reason_text(Reason::name_too_long));
    case EBUSY:
    case ETXTBSY:
      return std::string(reason_text(Reason::in_use));
    case EISDIR:
      return std::string(reason_text(Reason::is_a_directory));
    case ENOTDIR:
      return std::string(reason_text(Reason::not_a_directory));
    case EFBIG:
      return std::string(reason_text(Reason::file_too_large));
    case EIO:
      return std::string(reason_text(Reason::io_error));
    case EMFILE:
    case ENFILE:
      return std::string(reason_text(Reason::too_many_open_files));
    case ELOOP:
      return std::string(reason_text(Reason::link_loop));
    default:
      break;
  }
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = lower_char(text[0]);
  return text;
}

// ---------------------------------------------------------------- temporaries and signals

// A temporary as the signal handler removes it: a name from the working
// directory, or one inside an open folder when the whole path would be too
// long for the system.
struct Listed {
  int dir;  // -1 for a name from the working directory
  std::string name;
};

// The temporaries that exist at this moment, for the signal handler. This is
// the one piece of process-wide state of the kit: a signal can only reach
// what a process holds globally. Slots are claimed and released with atomic
// exchanges, so the handler never sees a half-made entry; an entry is never
// changed once listed.
constexpr size_t kTempSlots = 2048;
std::atomic<Listed*> g_temporaries[kTempSlots];

// The signals that end a program at the terminal or in a pipeline.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

extern "C" void remove_temporaries_and_die(int signal_number) {
  for (std::atomic<Listed*>& slot : g_temporaries) {
    const Listed* temporary = slot.load();
    if (temporary == nullptr) continue;
    if (temporary->dir >= 0) {
      ::unlinkat(temporary->dir, temporary->name.c_str(), 0);
    } else {
      ::unlink(temporary->name.c_str());
    }
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_signal_handlers() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int s : kEndingSignals) {
    struct sigaction current {};
    if (::sigaction(s, nullptr, &current) != 0) continue;
    // A signal the caller chose to ignore (nohup) or to handle stays theirs.
    if (current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_die;
    // One ending signal at a time: a second waits until the first has
    // removed the temporaries.
    action.sa_mask = ending_signals();
    ::sigaction(s, &action, nullptr);
  }
  // A file-size limit (ulimit -f) makes a write fail with EFBIG, a write
  // fault like a full disk, instead of ending the program where it stands.
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
  }
}

// Holds the ending signals back while a temporary is made and listed, so
// that none lands between the two: one that arrives meanwhile is delivered
// when the temporary is listed, and removes it.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    const sigset_t set = ending_signals();
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Lists a temporary for the signal handler; the slot index, or kTempSlots
// when every slot is taken.
size_t list_temporary(int dir, std::string name) {
  auto* entry = new Listed{dir, std::move(name)};
  for (size_t i = 0; i < kTempSlots; ++i) {
    Listed* expected = nullptr;
    if (g_temporaries[i].compare_exchange_strong(expected, entry)) return i;
  }
  delete entry;
  return kTempSlots;
}

void unlist_temporary(size_t slot) {
  if (slot >= kTempSlots) return;
  delete g_temporaries[slot].exchange(nullptr);
}

// The name of a temporary for the target `leaf`: "LEAF.texkit-PID.tmp", or
// "LEAF.texkit-PID-N.tmp" for the N-th try. LEAF is cut short (at a whole
// UTF-8 character) where the name would not fit in `name_max` bytes.
constexpr std::string_view kTemporaryMark = ".texkit-";

std::string temporary_name(const std::string& leaf, long pid, int attempt, size_t name_max) {
  std::string suffix = std::string(kTemporaryMark) + std::to_string(pid);
  if (attempt > 1) suffix += "-" + std::to_string(attempt);
  suffix += ".tmp";
  size_t keep = leaf.size();
  if (keep + suffix.size() > name_max) {
    keep = name_max > suffix.size() ? name_max - suffix.size() : 0;
    while (keep > 0 && (uint8_t(leaf[keep]) & 0xC0) == 0x80) --keep;
  }
  return leaf.substr(0, keep) + suffix;
}

// A temporary of the kit found in a folder: its target's name (perhaps cut
// short) and the process that made it.
struct Leftover {
  std::string name;
  std::string prefix;
  long pid = 0;
};

std::optional<Leftover> parse_leftover(const std::string& name) {
  constexpr std::string_view tail = ".tmp";
  if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
    return std::nullopt;
  }
  const size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string::npos || mark == 0) return std::nullopt;
  const std::string middle =
      name.substr(mark + kTemporaryMark.size(), name.size() - tail.size() - mark - kTemporaryMark.size());
  const size_t dash = middle.find('-');
  const std::string pid = middle.substr(0, dash);
  const std::string attempt = dash == std::string::npos ? "1" : middle.substr(dash + 1);
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(pid) || !digits(attempt)) return std::nullopt;
  return Leftover{name, name.substr(0, mark), std::strtol(pid.c_str(), nullptr, 10)};
}

// Whether a leftover temporary belongs to the output `leaf`: made for that
// name, or for a name so long that it was cut short to `prefix`.
bool leftover_of(const Leftover& t, const std::string& leaf, size_t name_max) {
  if (t.prefix == leaf) return true;
  return t.prefix.size() < leaf.size() && leaf.compare(0, t.prefix.size(), t.prefix) == 0 &&
         t.name.size() + (leaf.size() - t.prefix.size()) > name_max;
}

bool process_alive(long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  if (pid == long(::getpid())) return true;
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// ---------------------------------------------------------------- handles

size_t read_fully(int fd, void* buffer, size_t n, int& error) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t moved = 0;
  while (moved < n) {
    ssize_t got = ::read(fd, out + moved, n - moved);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    moved += size_t(got);
  }
  return moved;
}

size_t write_fully(int fd, const void* buffer, size_t n, int& error) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t moved = 0;
  while (moved < n) {
    ssize_t put = ::write(fd, in + moved, n - moved);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) error = errno;
    if (put <= 0) break;
    moved += size_t(put);
  }
  return moved;
}

class FdHandle : public FileHandle {
 public:
  explicit FdHandle(int fd) : fd_(fd) {}
  ~FdHandle() override { (void)FdHandle::close(); }

  size_t read(void* buffer, size_t n) override {
    error_ = 0;
    return fd_ < 0 ? 0 : read_fully(fd_, buffer, n, error_);
  }
  size_t write(const void* buffer, size_t n) override {
    error_ = 0;
    return fd_ < 0 ? 0 : write_fully(fd_, buffer, n, error_);
  }
  bool seek(uint64_t position) override {
    error_ = 0;
    if (fd_ >= 0 && ::lseek(fd_, off_t(position), SEEK_SET) == off_t(position)) return true;
    error_ = errno;
    return false;
  }
  uint64_t size() override {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return st.st_size < 0 ? 0 : uint64_t(st.st_size);
  }
  bool close() override {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    if (!ok) error_ = errno;
    fd_ = -1;
    return ok;
  }
  std::optional<FileId> id() override {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
  }
  std::string failure() override { return reason_of(error_); }

 protected:
  int fd_;
  int error_ = 0;
};

// An output that goes straight to its target: a device or pipe, which has no
// directory entry to replace. Nothing can be taken back there.
class DirectOutput : public FdHandle {
 public:
  using FdHandle::FdHandle;
  void discard() override { (void)close(); }
};

std::string fold(std::string_view s) { return lower_string(s); }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_char(c);
  return out;
}

// Splits a formed name into its components; a leading separator gives an
// empty first component (the root).
std::vector<std::string> components(std::string_view name) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    if (c == '\\' || c == '/') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}

std::string join(const std::string& dir, const std::string& leaf) {
  if (dir.empty()) return leaf;
  return dir.back() == '/' ? dir + leaf : dir + "/" + leaf;
}

// A folder opened for the operations on the temporaries inside it.
struct Folder {
  int fd = -1;
  bool readable = false;  // opened for reading: it can be flushed and listed
  int error = 0;          // why it could not be opened
};

Folder open_folder(const std::string& dir) {
  const char* path = dir.empty() ? "." : dir.c_str();
  Folder f;
  f.fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f.fd >= 0) {
    f.readable = true;
    return f;
  }
  f.error = errno;
  // A folder that may be written and searched but not listed.
  if (f.error == EACCES) {
    f.fd = posix_system::open_unlisted_folder(path);
    if (f.fd >= 0) f.error = 0;
  }
  return f;
}

FileId id_of(const struct stat& st) { return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)}; }

// Outputs that replace a file are held back, when the run allows it, until
// this many wait or the first has waited this long.
constexpr size_t kMostHeld = 1000;
constexpr std::chrono::seconds kLongestHold{2};

// What the file system keeps for a run: the listings behind the names, the
// replaces held back to be flushed together, and the leftovers found.
struct Host {
  // A directory's names, found by their folded form; of several names with
  // one folded form a lookup takes the first in sorted order. Kept for the
  // run and updated by the program's own creates and removes, so that
  // thousands of opens and creates in one directory stay cheap. Since a
  // folder of tens of thousands of pictures is read whole, the names are
  // kept compact: their characters one after the other in one string, found
  // through an open-addressed table of their numbers (about 25 bytes a short
  // name, where a hash set's node took about 95).
  class Listing {
   public:
    // The first name in sorted order whose folded form is that of `name`;
    // empty when there is none. Valid until the next insert.
    std::string_view find(std::string_view name) const {
      std::string_view first;
      if (slots_.empty()) return first;
      for (size_t i = hash(name) & mask(); slots_[i] != 0; i = (i + 1) & mask()) {
        const std::string_view n = at(slots_[i] - 1);
        if (!n.empty() && folded_equal(n, name) && (first.empty() || n < first)) first = n;
      }
      return first;
    }
    void insert(std::string_view name) {
      if (name.empty() || exact(name) != kNone) return;
      if (2 * (filled_ + 1) > slots_.size()) rebuild();
      starts_.push_back(uint32_t(chars_.size()));
      chars_.append(name);
      place(uint32_t(starts_.size()));
      ++filled_;
    }
    // An erased name stays in its place marked, lookups pass over it, and
    // it is dropped when the table is next rebuilt.
    void erase(std::string_view name) {
      const size_t k = exact(name);
      if (k != kNone) starts_[k] |= kErased;
    }

   private:
    static constexpr size_t kNone = SIZE_MAX;
    static constexpr uint32_t kErased = 0x80000000u;

    static size_t hash(std::string_view name) {
      size_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
      for (char c : name) h = (h ^ uint8_t(lower_char(c))) * 1099511628211ull;
      return h;
    }
    static bool folded_equal(std::string_view a, std::string_view b) {
      return a.size() == b.size() &&
             std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_char(x) == lower_char(y); });
    }
    size_t mask() const { return slots_.size() - 1; }
    // Name number k (from 0); empty when it was erased.
    std::string_view at(size_t k) const {
      if (starts_[k] & kErased) return {};
      const size_t from = starts_[k];
      const size_t to = k + 1 < starts_.size() ? starts_[k + 1] & ~kErased : chars_.size();
      return std::string_view(chars_).substr(from, to - from);
    }
    // The number of the name spelt exactly so; kNone when there is none.
    size_t exact(std::string_view name) const {
      if (slots_.empty()) return kNone;
      for (size_t i = hash(name) & mask(); slots_[i] != 0; i = (i + 1) & mask()) {
        if (at(slots_[i] - 1) == name) return slots_[i] - 1;
      }
      return kNone;
    }
    void place(uint32_t number) {
      size_t i = hash(at(number - 1)) & mask();
      while (slots_[i] != 0) i = (i + 1) & mask();
      slots_[i] = number;
    }
    // Drops the erased names and makes the table at least three times the
    // names left: it is rebuilt when half full.
    void rebuild() {
      std::string chars;
      std::vector<uint32_t> starts;
      for (size_t k = 0; k < starts_.size(); ++k) {
        const std::string_view n = at(k);
        if (n.empty()) continue;
        starts.push_back(uint32_t(chars.size()));
        chars.append(n);
      }
      chars_.swap(chars);
      starts_.swap(starts);
      size_t size = 16;
      while (size < 3 * (starts_.size() + 1)) size *= 2;
      slots_.assign(size, 0);
      for (uint32_t k = 1; k <= starts_.size(); ++k) place(k);
      filled_ = starts_.size();
    }

    std::string chars_;             // the names, one after the other
    std::vector<uint32_t> starts_;  // where each begins in chars_, kErased when erased
    std::vector<uint32_t> slots_;   // 0: free; else a name's number, from 1
    size_t filled_ = 0;             // slots taken, by erased names too
  };
  std::map<std::string, Listing> listings;
  // Typed spellings by their upper-case form.
  std::unordered_map<std::string, std::string> spellings;
  // What the system said lately about paths (stat and lstat), so that the
  // checks one output goes through (its place, its kind, whether a made-up
  // name is free, whether a name is a folder) ask about each path once.
  // Forgotten at every change the program makes, and after kLookLife, so
  // that nothing is believed for longer than the work on one small file.
  struct Look {
    int error = 0;
    struct stat st {};
  };
  static constexpr std::chrono::milliseconds kLookLife{50};
  std::unordered_map<std::string, Look> looks[2];  // [0]: lstat, [1]: stat
  std::chrono::steady_clock::time_point looks_since;

  // 0 and the path's status (of the link itself unless `follow`), or errno.
  int look(const std::string& path, bool follow, struct stat& st) {
    const auto now = std::chrono::steady_clock::now();
    if (now - looks_since > kLookLife) {
      changed();
      looks_since = now;
    }
    auto& table = looks[follow ? 1 : 0];
    auto it = table.find(path);
    if (it == table.end()) {
      Look l;
      if ((follow ? ::stat(path.c_str(), &l.st) : ::lstat(path.c_str(), &l.st)) != 0) l.error = errno;
      it = table.emplace(path, l).first;
    }
    st = it->second.st;
    return it->second.error;
  }
  bool present(const std::string& path) {
    struct stat st {};
    return look(path, false, st) == 0;
  }
  // The program changed something: every answer may have changed with it.
  void changed() {
    looks[0].clear();
    looks[1].clear();
  }

  // The file a path names past every symbolic link of its last component,
  // also when that file does not exist yet (a dangling link is written
  // through). False with the error when the links go round.
  bool follow_links(std::string& path, int& error) {
    for (int hops = 0; hops < 40; ++hops) {
      struct stat st {};
      if (look(path, false, st) != 0 || !S_ISLNK(st.st_mode)) return true;
      std::string link(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
      const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
      if (n < 0) {
        error = errno;
        return false;
      }
      link.resize(size_t(n));
      path = link.empty() || link[0] == '/' ? link : join(fs::path(path).parent_path().string(), link);
    }
    error = ELOOP;
    return false;
  }

  // The working directory and the canonical forms of the directories that
  // outputs went to, so that the place of each of thousands of outputs costs
  // a stat or two instead of a walk of the whole path. The programs never
  // change their working directory.
  std::optional<fs::path> cwd;
  std::unordered_map<std::string, std::string> canonical_dirs;

  // The path with every symbolic link and "." or ".." taken out, as far as it
  // exists (std::filesystem::weakly_canonical); its lexical normal form when
  // that fails.
  std::string canonical_place(const std::string& path) {
    std::error_code ec;
    if (!cwd) cwd = fs::current_path(ec);
    const fs::path given(path);
    const fs::path absolute = given.is_absolute() || ec ? fs::absolute(given, ec) : *cwd / given;
    const fs::path leaf = absolute.filename();
    struct stat link {};
    const bool plain_leaf = !leaf.empty() && leaf != "." && leaf != ".." &&
                            !(look(absolute.string(), false, link) == 0 && S_ISLNK(link.st_mode));
    if (plain_leaf) {
      const std::string dir = absolute.parent_path().string();
      auto known = canonical_dirs.find(dir);
      if (known == canonical_dirs.end()) {
        fs::path canonical = fs::weakly_canonical(dir, ec);
        if (!ec) known = canonical_dirs.emplace(dir, canonical.string()).first;
      }
      if (known != canonical_dirs.end()) return (fs::path(known->second) / leaf).string();
    }
    ec.clear();
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return (ec ? absolute.lexically_normal() : canonical).string();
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

  Listing& listing(const std::string& dir) {
    auto it = listings.find(dir);
    if (it != listings.end()) return it->second;
    Listing l;
    std::error_code ec;
    for (fs::directory_iterator d(dir.empty() ? "." : dir, ec), end; !ec && d != end; d.increment(ec)) {
      l.insert(d->path().filename().string());
    }
    return listings.emplace(dir, std::move(l)).first->second;
  }

  // Keeps the cached listing of a path's directory in step with a change the
  // program made itself.
  void forget(const std::string& path) {
    fs::path p(path);
    std::string dir = p.parent_path().string();
    auto it = listings.find(dir);
    if (it == listings.end()) return;
    std::string leaf = p.filename().string();
    changed();
    if (present(path)) {
      it->second.insert(leaf);
    } else {
      it->second.erase(leaf);
    }
  }

  // Why the last operation that failed did.
  std::string failure;

  std::nullptr_t fail(std::string reason) {
    failure = std::move(reason);
    return nullptr;
  }

  // ---------------------------------------------------------------- leftovers

  // The kit's temporaries found in each folder an output went to, read once.
  std::map<std::string, std::vector<Leftover>> leftovers;

  // Removes the temporaries that an earlier run left for the target `leaf`
  // and that no process is writing any more.
  void remove_leftovers(const std::string& dir, const Folder& folder, const std::string& leaf, size_t name_max) {
    auto it = leftovers.find(dir);
    if (it == leftovers.end()) {
      std::vector<Leftover> found;
      const int copy = folder.readable ? ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0) : -1;
      DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
      if (d == nullptr && copy >= 0) ::close(copy);
      if (d != nullptr) {
        while (const dirent* e = ::readdir(d)) {
          if (std::optional<Leftover> t = parse_leftover(e->d_name)) found.push_back(std::move(*t));
        }
        ::closedir(d);
      }
      it = leftovers.emplace(dir, std::move(found)).first;
    }
    std::vector<Leftover>& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Leftover& t) {
                                if (!leftover_of(t, leaf, name_max) || process_alive(t.pid)) return false;
                                ::unlinkat(folder.fd, t.name.c_str(), 0);
                                return true;
                              }),
               list.end());
  }

  // ---------------------------------------------------------------- held replaces

  // A committed output whose temporary waits, flushed by nothing yet, to be
  // renamed over its target.
  struct Held {
    std::string dir;        // the target's folder
    std::string temporary;  // names in the folder
    std::string leaf;
    std::string listed;  // the name the listings know the target by
    std::string name;    // as the program formed it
    FileId replaced;     // the target until the rename
    FileId made;         // the temporary, the target after it
    size_t slot;
  };
  bool holding = false;
  std::vector<Held> held;
  std::map<std::pair<uint64_t, uint64_t>, FileId> held_ids;  // replaced -> made
  std::chrono::steady_clock::time_point first_held;
  // For each file system of a held output, a folder on it opened before any
  // held output's writes: syncfs through it flushes them all at once and
  // reports any write that failed since it was opened or last flushed.
  std::map<uint64_t, int> flush_refs;
  // File systems where such a flush failed: their replaces are flushed one
  // by one from then on, so that the file at fault is known.
  std::set<uint64_t> unheld_devices;
  std::vector<LostOutput> lost;

  ~Host() {
    settle_held();
    for (const auto& [device, fd] : flush_refs) ::close(fd);
  }

  // Makes replaces on the folder's file system holdable, from now on.
  void prepare_hold(const Folder& folder) {
    struct stat st {};
    if (!holding || !posix_system::flushes_file_systems() || !folder.readable || ::fstat(folder.fd, &st) != 0) {
      return;
    }
    const uint64_t device = uint64_t(st.st_dev);
    if (flush_refs.count(device) || unheld_devices.count(device)) return;
    const int ref = ::fcntl(folder.fd, F_DUPFD_CLOEXEC, 0);
    if (ref >= 0) flush_refs.emplace(device, ref);
  }

  bool may_hold(uint64_t device) const { return holding && flush_refs.count(device) > 0; }

  const FileId* held_as(const FileId& id) const {
    auto it = held_ids.find({id.device, id.number});
    return it == held_ids.end() ? nullptr : &it->second;
  }

  void hold(Held h) {
    const auto now = std::chrono::steady_clock::now();
    if (held.empty()) first_held = now;
    held_ids[{h.replaced.device, h.replaced.number}] = h.made;
    held.push_back(std::move(h));
    if (held.size() >= kMostHeld || now - first_held >= kLongestHold) settle_held();
  }

  // Flushes every held temporary to the disk, one flush for each file system,
  // then renames each over its target and flushes each folder once.
  void settle_held() {
    if (held.empty()) return;
    std::map<uint64_t, int> flush_errors;
    for (const Held& h : held) {
      if (flush_errors.count(h.made.device)) continue;
      auto ref = flush_refs.find(h.made.device);
      flush_errors[h.made.device] = ref == flush_refs.end() ? EIO : posix_system::flush_file_system(ref->second);
    }
    std::map<std::string, Folder> folders;
    for (const Held& h : held) {
      auto [it, fresh] = folders.try_emplace(h.dir);
      if (fresh) it->second = open_folder(h.dir);
      const Folder& folder = it->second;
      int error = flush_errors[h.made.device];
      if (error == 0) error = folder.error;
      if (error == 0 && ::renameat(folder.fd, h.temporary.c_str(), folder.fd, h.leaf.c_str()) != 0) error = errno;
      if (error != 0) {
        if (folder.fd >= 0) {
          ::unlinkat(folder.fd, h.temporary.c_str(), 0);
        } else {
          ::unlink(join(h.dir, h.temporary).c_str());
        }
        lost.push_back({h.name, reason_of(error)});
      }
      unlist_temporary(h.slot);
      forget(h.listed);
    }
    // The renames reach the disk with their folders.
    for (const auto& [dir, folder] : folders) {
      if (folder.readable) (void)::fsync(folder.fd);
      if (folder.fd >= 0) ::close(folder.fd);
    }
    for (const auto& [device, error] : flush_errors) {
      if (error == 0) continue;
      if (auto ref = flush_refs.find(device); ref != flush_refs.end()) {
        ::close(ref->second);
        flush_refs.erase(ref);
      }
      unheld_devices.insert(device);
    }
    held.clear();
    held_ids.clear();
  }
};

// An output written to a temporary beside its target and renamed over it
// when committed.
//
// An output over an existing file first only compares: as long as what the
// program writes is what the file holds already, nothing is written. When
// the output ends with the file's own bytes (a makefile rebuilt where most
// pictures did not change, a command run twice) the file stays as it is,
// stamped with the time as a rewrite would stamp it, so that make and the
// like see it as new; no temporary is made and no inode changes hands. At
// the first byte that differs the temporary is made, the bytes that matched
// are copied into it from the file, and the output goes on as any other.
class TemporaryOutput : public FdHandle {
 public:
  struct Place {
    std::string dir;                 // the target's folder ("" for the working directory)
    Folder folder;                   // open on it, owned by the output
    std::string temporary;           // the temporary's name in the folder
    std::string leaf;                // the target's name in the folder, past any link
    std::string listed;              // the name the listings know the target by
    std::string name;                // as the program formed it
    size_t name_max = 255;           // the longest name the folder takes
    std::optional<FileId> replaced;  // the file the output replaces
    struct stat existing {};         // its owner, group and mode, when it is there
    bool by_path = false;            // listed for the handler by its path
    size_t slot = kTempSlots;
  };
  TemporaryOutput(Host& host, Place place) : FdHandle(-1), host_(host), p_(std::move(place)) {}
  ~TemporaryOutput() override { TemporaryOutput::discard(); }

  // Makes the temporary; false, with failure() saying why, when the folder
  // refuses it.
  bool open_temporary() {
    install_signal_handlers();
    int fd = -1;
    int error = 0;
    {
      EndingSignalsHeld held_back;
      for (int attempt = 1; attempt <= 100 && fd < 0; ++attempt) {
        p_.temporary = temporary_name(p_.leaf, long(::getpid()), attempt, p_.name_max);
        fd = ::openat(p_.folder.fd, p_.temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = fd < 0 ? errno : 0;
        if (fd < 0 && error != EEXIST) break;
      }
      if (fd >= 0) {
        const std::string whole = join(p_.dir, p_.temporary);
        p_.by_path = whole.size() < PATH_MAX;
        p_.slot = p_.by_path ? list_temporary(-1, whole) : list_temporary(p_.folder.fd, p_.temporary);
        if (p_.slot == kTempSlots) {
          ::close(fd);
          ::unlinkat(p_.folder.fd, p_.temporary.c_str(), 0);
          fd = -1;
          error = EMFILE;
        }
      }
    }
    if (fd < 0) {
      // Without a new entry in the folder there is no replace in one step,
      // even where the target itself could be written.
      const bool folder_refused = error == EACCES || error == EPERM;
      reason_ = folder_refused ? std::string(reason_text(Reason::folder_not_writable)) : reason_of(error);
      return false;
    }
    fd_ = fd;
    made_ = true;
    host_.changed();
    if (p_.replaced) {
      // The new file keeps what the user set on the one it replaces: its
      // owner (where the process may give a file away), its group, and its
      // permission bits, set last since a change of owner may clear some.
      const struct stat& st = p_.existing;
      if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, uid_t(-1), st.st_gid);
      (void)::fchmod(fd, st.st_mode & 07777);
      host_.prepare_hold(p_.folder);
    }
    return true;
  }

  // Starts an output over an existing file by comparing with it; false when
  // it cannot (the file cannot be read, or no temporary could be made in
  // its folder, which is then said at once as for any other output).
  bool compare_with_target() {
    if (!p_.replaced || ::faccessat(p_.folder.fd, ".", W_OK, AT_EACCESS) != 0) return false;
    const int fd = ::openat(p_.folder.fd, p_.leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(id_of(st) == *p_.replaced)) {
      ::close(fd);
      return false;
    }
    same_fd_ = fd;
    same_.emplace(uint64_t(st.st_size));
    return true;
  }

  size_t write(const void* buffer, size_t n) override {
    if (same_) {
      if (same_->next(buffer, n, read_target())) return n;
      if (!stop_comparing()) return 0;
    }
    return FdHandle::write(buffer, n);
  }
  size_t read(void* buffer, size_t n) override { return stop_comparing() ? FdHandle::read(buffer, n) : 0; }
  bool seek(uint64_t position) override { return stop_comparing() && FdHandle::seek(position); }
  uint64_t size() override { return same_ ? same_->matched() : FdHandle::size(); }
  std::optional<FileId> id() override { return stop_comparing() ? FdHandle::id() : std::nullopt; }
  std::string failure() override { return reason_.empty() ? FdHandle::failure() : reason_; }

  bool commit() override {
    if (done_) return false;
    if (same_ && same_->whole() && unchanged_target_kept()) {
      done_ = true;
      close_folder();
      host_.changed();
      return true;
    }
    if (!stop_comparing()) {
      discard();
      return false;
    }
    done_ = true;
    const std::optional<FileId> made = id();
    const bool hold = p_.replaced && made && p_.by_path && host_.may_hold(made->device);
    bool ok = true;
    // A replace reaches the disk before it takes its target's place, so that
    // a power loss leaves the one file or the other, never an empty one. A
    // new file replaces nothing that could be lost.
    if (p_.replaced && !hold && ::fdatasync(fd_) != 0) {
      error_ = errno;
      ok = false;
    }
    ok = ok && FdHandle::close();
    if (ok && hold) {
      host_.hold({p_.dir, p_.temporary, p_.leaf, p_.listed, p_.name, *p_.replaced, *made, p_.slot});
      p_.slot = kTempSlots;  // the host lists it from now on
      close_folder();
      return true;
    }
    if (ok && ::renameat(p_.folder.fd, p_.temporary.c_str(), p_.folder.fd, p_.leaf.c_str()) != 0) {
      error_ = errno;
      ok = false;
    }
    if (!ok) {
      ::unlinkat(p_.folder.fd, p_.temporary.c_str(), 0);
    } else if (p_.replaced && p_.folder.readable) {
      (void)::fsync(p_.folder.fd);
    }
    unlist_temporary(p_.slot);
    close_folder();
    host_.changed();
    if (ok) host_.forget(p_.listed);
    return ok;
  }
  void discard() override {
    if (done_) return;
    done_ = true;
    close_target();
    (void)FdHandle::close();
    if (made_) {
      ::unlinkat(p_.folder.fd, p_.temporary.c_str(), 0);
      host_.changed();
    }
    unlist_temporary(p_.slot);
    close_folder();
  }

 private:
  SameBytes::ReadAt read_target() const {
    return [fd = same_fd_](uint8_t* out, size_t n, uint64_t position) {
      size_t moved = 0;
      while (moved < n) {
        const ssize_t got = ::pread(fd, out + moved, n - moved, off_t(position + moved));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        moved += size_t(got);
      }
      return true;
    };
  }

  // The target holds what was written: it stays, stamped with the time of
  // this run. False when it may not be stamped; it is then written anew.
  bool unchanged_target_kept() {
    struct stat st {};
    if (::fstat(same_fd_, &st) != 0 || uint64_t(st.st_size) != same_->matched()) return false;
    if (::futimens(same_fd_, nullptr) != 0) return false;
    close_target();
    return true;
  }

  // Ends the comparing: makes the temporary and copies into it the bytes
  // that matched the target, which are the target's first bytes. False when
  // the output cannot go on.
  bool stop_comparing() {
    if (!same_) return fd_ >= 0;
    bool ok = open_temporary();
    if (ok) {
      ok = same_->copy_matched(read_target(),
                               [this](const uint8_t* in, size_t n) { return write_fully(fd_, in, n, error_) == n; });
      if (!ok && error_ == 0) error_ = EIO;
    }
    close_target();
    return ok;
  }

  void close_target() {
    if (same_fd_ >= 0) ::close(same_fd_);
    same_fd_ = -1;
    same_.reset();
  }
  void close_folder() {
    if (p_.folder.fd >= 0) ::close(p_.folder.fd);
    p_.folder.fd = -1;
  }

  Host& host_;
  Place p_;
  bool done_ = false;
  bool made_ = false;              // the temporary exists
  int same_fd_ = -1;               // the target, while what is written matches it
  std::optional<SameBytes> same_;  // and how far it matches
  std::string reason_;             // why the temporary could not be made
};

}  // namespace

// ---------------------------------------------------------------- RealFileSystem

struct RealFileSystem::State : Host {};

RealFileSystem::RealFileSystem() : state_(std::make_unique<State>()) {}
RealFileSystem::~RealFileSystem() = default;

void RealFileSystem::forget(const std::string& path) { state_->forget(path); }

std::string RealFileSystem::failure() { return state_->failure; }

void RealFileSystem::hold_replaces() { state_->holding = true; }

std::vector<LostOutput> RealFileSystem::settle() {
  state_->settle_held();
  return std::exchange(state_->lost, {});
}

void RealFileSystem::note_spellings(std::string_view text) {
  for_each_typed_component(text, [this](std::string_view part) {
    // A spelling in upper case is the name as formed already: it is not kept
    // (a makefile of many blocks in upper case would grow the table by every
    // name), and it takes the place of one typed before in another case.
    std::string key = upper(part);
    if (key == part) {
      state_->spellings.erase(key);
    } else {
      state_->spellings[std::move(key)] = part;
    }
  });
}

std::string RealFileSystem::resolve(std::string_view name) {
  std::vector<std::string> parts = components(name);
  std::string path;
  size_t first = 0;
  if (parts.size() > 1 && parts[0].empty()) {
    path.assign(1, '/');
    first = 1;
  }
  for (size_t i = first; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part.empty()) continue;
    std::string candidate = join(path, part);
    if (part != "." && part != ".." && !state_->present(candidate)) {
      const std::string_view match = state_->listing(path).find(part);
      if (!match.empty()) {
        candidate = join(path, std::string(match));
      } else {
        candidate = join(path, state_->spelled(part));
      }
    }
    path = candidate;
  }
  return path;
}

std::unique_ptr<FileHandle> RealFileSystem::open_read(std::string_view name) {
  Host& host = *state_;
  host.failure.clear();
  const std::string path = resolve(name);
  if (path.empty()) return host.fail(std::string(reason_text(Reason::not_found)));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return host.fail(reason_of(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return host.fail(std::string(reason_text(Reason::is_a_directory)));
  }
  if (host.held_as(id_of(st)) != nullptr) {
    // The run reads a file it has replaced: the replace is made first.
    ::close(fd);
    host.settle_held();
    return open_read(name);
  }
  return std::make_unique<FdHandle>(fd);
}

std::unique_ptr<FileHandle> RealFileSystem::create(std::string_view name) {
  Host& host = *state_;
  host.failure.clear();
  const std::string path = resolve(name);
  if (path.empty()) return host.fail(std::string(reason_text(Reason::not_found)));
  if (path.back() == '/') return host.fail(std::string(reason_text(Reason::is_a_directory)));
  struct stat st {};
  bool exists = host.look(path, true, st) == 0;
  if (exists && host.held_as(id_of(st)) != nullptr) {
    // A second output to a target whose replace is held: the first goes first.
    host.settle_held();
    exists = host.look(path, true, st) == 0;
  }
  if (exists && S_ISDIR(st.st_mode)) return host.fail(std::string(reason_text(Reason::is_a_directory)));
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe is written in place.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return host.fail(reason_of(errno));
    return std::make_unique<DirectOutput>(fd);
  }
  // The file itself, past any symbolic link, so that the link stays a link.
  std::string target = path;
  int error = 0;
  if (!host.follow_links(target, error)) return host.fail(reason_of(error));
  const fs::path target_path(target);
  TemporaryOutput::Place place;
  place.dir = target_path.parent_path().string();
  place.leaf = target_path.filename().string();
  place.listed = path;
  place.name = std::string(name);
  place.folder = open_folder(place.dir);
  if (place.folder.fd < 0) return host.fail(reason_of(place.folder.error));
  auto give_up = [&](std::string reason) {
    ::close(place.folder.fd);
    return host.fail(std::move(reason));
  };
  // A file the user protected from writing is refused, as cp refuses it.
  if (exists && ::faccessat(place.folder.fd, place.leaf.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
    return give_up(std::string(reason_text(Reason::write_protected)));
  }
  long name_max = ::fpathconf(place.folder.fd, _PC_NAME_MAX);
  place.name_max = name_max > 0 ? size_t(name_max) : 255;
  host.remove_leftovers(place.dir, place.folder, place.leaf, place.name_max);
  if (exists) {
    place.replaced = id_of(st);
    place.existing = st;
  }
  auto output = std::make_unique<TemporaryOutput>(host, std::move(place));
  if (exists && output->compare_with_target()) return output;
  if (!output->open_temporary()) return host.fail(output->failure());
  return output;
}

bool RealFileSystem::remove(std::string_view name) {
  Host& host = *state_;
  host.failure.clear();
  host.settle_held();
  const std::string path = resolve(name);
  const bool ok = ::unlink(path.c_str()) == 0;
  if (!ok) host.failure = reason_of(errno);
  forget(path);
  return ok;
}

bool RealFileSystem::exists(std::string_view name) {
  // The entry itself: a symbolic link is there even when what it names is not.
  return state_->present(resolve(name));
}

bool RealFileSystem::is_directory(std::string_view name) {
  struct stat st {};
  return state_->look(resolve(name), true, st) == 0 && S_ISDIR(st.st_mode);
}

bool RealFileSystem::is_device(std::string_view name) {
  struct stat st {};
  if (state_->look(resolve(name), true, st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool RealFileSystem::make_directory(std::string_view name) {
  state_->failure.clear();
  std::string path = resolve(name);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::error_code ec;
  fs::create_directory(path, ec);
  forget(path);
  std::error_code is_ec;
  if (fs::is_directory(path, is_ec)) return true;
  state_->failure = reason_of(ec ? ec.value() : ENOTDIR);
  return false;
}

bool RealFileSystem::remove_directory(std::string_view name) {
  state_->failure.clear();
  std::string path = resolve(name);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const bool ok = ::rmdir(path.c_str()) == 0;
  if (!ok) state_->failure = reason_of(errno);
  forget(path);
  return ok;
}

OutputPlace RealFileSystem::output_place(std::string_view name) {
  OutputPlace place;
  std::string path = resolve(name);
  struct stat st {};
  if (state_->look(path, true, st) == 0) {
    const FileId* made = state_->held_as(id_of(st));
    place.id = made != nullptr ? *made : id_of(st);
  }
  // A link to a file not there yet stands for that file.
  int error = 0;
  (void)state_->follow_links(path, error);
  place.key = fold(state_->canonical_place(path));
  return place;
}

}  // namespace kit
