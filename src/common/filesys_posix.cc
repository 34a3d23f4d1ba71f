// The host's file system on POSIX systems: names resolved case-insensitively
// against cached directory listings, and outputs written to a temporary file
// beside their target that is renamed over it when committed, the way git's
// lock files work. Temporaries are removed on every exit path, including the
// signals that end a program at the terminal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "common/filesys.h"
#include "common/names.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- temporaries and signals

// The temporaries that exist at this moment, for the signal handler. This is
// the one piece of process-wide state of the kit: a signal can only reach
// what a process holds globally. Slots are claimed and released with atomic
// exchanges, so the handler never sees a half-written entry.
constexpr size_t kTempSlots = 64;
std::atomic<char*> g_temporaries[kTempSlots];

extern "C" void remove_temporaries_and_die(int signal_number) {
  for (std::atomic<char*>& slot : g_temporaries) {
    char* path = slot.load();
    if (path != nullptr) ::unlink(path);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_signal_handlers() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    struct sigaction current {};
    if (::sigaction(s, nullptr, &current) != 0) continue;
    // A signal the caller chose to ignore (nohup) or to handle stays theirs.
    if (current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_die;
    sigemptyset(&action.sa_mask);
    ::sigaction(s, &action, nullptr);
  }
}

// Lists a temporary for the signal handler; the slot index, or kTempSlots
// when every slot is taken (the temporary is then only removed by the
// program itself).
size_t list_temporary(const std::string& path) {
  install_signal_handlers();
  char* copy = ::strdup(path.c_str());
  if (copy == nullptr) return kTempSlots;
  for (size_t i = 0; i < kTempSlots; ++i) {
    char* expected = nullptr;
    if (g_temporaries[i].compare_exchange_strong(expected, copy)) return i;
  }
  std::free(copy);
  return kTempSlots;
}

void unlist_temporary(size_t slot) {
  if (slot >= kTempSlots) return;
  char* path = g_temporaries[slot].exchange(nullptr);
  std::free(path);
}

// ---------------------------------------------------------------- handles

size_t read_fully(int fd, void* buffer, size_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t moved = 0;
  while (moved < n) {
    ssize_t got = ::read(fd, out + moved, n - moved);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    moved += size_t(got);
  }
  return moved;
}

size_t write_fully(int fd, const void* buffer, size_t n) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t moved = 0;
  while (moved < n) {
    ssize_t put = ::write(fd, in + moved, n - moved);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    moved += size_t(put);
  }
  return moved;
}

class FdHandle : public FileHandle {
 public:
  explicit FdHandle(int fd) : fd_(fd) {}
  ~FdHandle() override { (void)FdHandle::close(); }

  size_t read(void* buffer, size_t n) override { return fd_ < 0 ? 0 : read_fully(fd_, buffer, n); }
  size_t write(const void* buffer, size_t n) override { return fd_ < 0 ? 0 : write_fully(fd_, buffer, n); }
  bool seek(uint64_t position) override {
    return fd_ >= 0 && ::lseek(fd_, off_t(position), SEEK_SET) == off_t(position);
  }
  uint64_t size() override {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return st.st_size < 0 ? 0 : uint64_t(st.st_size);
  }
  bool close() override {
    if (fd_ < 0) return true;
    bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }
  std::optional<FileId> id() override {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
  }

 protected:
  int fd_;
};

// An output written to a temporary beside its target and renamed over it
// when committed.
class TemporaryOutput : public FdHandle {
 public:
  TemporaryOutput(RealFileSystem& owner, int fd, std::string temporary, std::string target, std::string listed)
      : FdHandle(fd),
        owner_(owner),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        listed_(std::move(listed)),
        slot_(list_temporary(temporary_)) {}
  ~TemporaryOutput() override { TemporaryOutput::discard(); }

  bool commit() override {
    if (done_) return false;
    done_ = true;
    bool ok = FdHandle::close() && ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) ::unlink(temporary_.c_str());
    unlist_temporary(slot_);
    owner_.forget(listed_);
    return ok;
  }
  void discard() override {
    if (done_) return;
    done_ = true;
    (void)FdHandle::close();
    ::unlink(temporary_.c_str());
    unlist_temporary(slot_);
  }

 private:
  RealFileSystem& owner_;
  std::string temporary_;
  std::string target_;  // the file itself, past any symbolic link
  std::string listed_;  // the name the listings know it by
  size_t slot_;
  bool done_ = false;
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

}  // namespace

// ---------------------------------------------------------------- RealFileSystem

struct RealFileSystem::State {
  // A directory's names, found by their folded form; of several names with
  // one folded form a lookup takes the first in sorted order. Kept for the
  // run and updated by the program's own creates and removes, so that
  // thousands of opens and creates in one directory stay cheap. One node a
  // name (about 70 bytes for a short one), since a folder of tens of
  // thousands of pictures is read whole.
  struct FoldHash {
    size_t operator()(const std::string& name) const {
      size_t h = 14695981039346656037ull;  // FNV-1a over the folded bytes
      for (char c : name) h = (h ^ uint8_t(lower_char(c))) * 1099511628211ull;
      return h;
    }
  };
  struct FoldEqual {
    bool operator()(const std::string& a, const std::string& b) const {
      return a.size() == b.size() &&
             std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_char(x) == lower_char(y); });
    }
  };
  struct Listing {
    std::unordered_multiset<std::string, FoldHash, FoldEqual> names;

    // The first name in sorted order whose folded form is that of `name`;
    // null when there is none.
    const std::string* find(const std::string& name) const {
      const std::string* first = nullptr;
      auto [from, to] = names.equal_range(name);
      for (; from != to; ++from) {
        if (first == nullptr || *from < *first) first = &*from;
      }
      return first;
    }
    void insert(std::string name) {
      auto [from, to] = names.equal_range(name);
      for (; from != to; ++from) {
        if (*from == name) return;
      }
      names.insert(std::move(name));
    }
    void erase(const std::string& name) {
      auto [from, to] = names.equal_range(name);
      for (; from != to; ++from) {
        if (*from == name) {
          names.erase(from);
          return;
        }
      }
    }
  };
  std::map<std::string, Listing> listings;
  // Typed spellings by their upper-case form.
  std::unordered_map<std::string, std::string> spellings;
  uint64_t temporaries_made = 0;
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
                            !(::lstat(absolute.c_str(), &link) == 0 && S_ISLNK(link.st_mode));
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
};

RealFileSystem::RealFileSystem() : state_(std::make_unique<State>()) {}
RealFileSystem::~RealFileSystem() = default;

void RealFileSystem::forget(const std::string& path) {
  fs::path p(path);
  std::string dir = p.parent_path().string();
  auto it = state_->listings.find(dir);
  if (it == state_->listings.end()) return;
  std::string leaf = p.filename().string();
  std::error_code ec;
  const bool present = fs::exists(fs::symlink_status(path, ec));
  if (present) {
    it->second.insert(leaf);
  } else {
    it->second.erase(leaf);
  }
}

void RealFileSystem::note_spellings(std::string_view text) {
  for_each_typed_component(text, [this](std::string_view part) { state_->spellings[upper(part)] = part; });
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
    std::error_code ec;
    if (part != "." && part != ".." && !fs::exists(fs::symlink_status(candidate, ec))) {
      const std::string* match = state_->listing(path).find(part);
      if (match != nullptr) {
        candidate = join(path, *match);
      } else {
        candidate = join(path, state_->spelled(part));
      }
    }
    path = candidate;
  }
  return path;
}

std::unique_ptr<FileHandle> RealFileSystem::open_read(std::string_view name) {
  std::string path = resolve(name);
  if (path.empty()) return nullptr;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FdHandle>(fd);
}

std::unique_ptr<FileHandle> RealFileSystem::create(std::string_view name) {
  const std::string path = resolve(name);
  if (path.empty() || path.back() == '/') return nullptr;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return nullptr;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe is written in place.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<DirectOutput>(fd);
  }
  // The file itself, past a symbolic link, so that the link stays a link.
  std::string target = path;
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    fs::path real = exists ? fs::canonical(path, ec) : fs::weakly_canonical(path, ec);
    if (ec) return nullptr;
    target = real.string();
  }
  const fs::path target_path(target);
  std::string dir = target_path.parent_path().string();
  std::string leaf = target_path.filename().string();
  // A hidden name beside the target; its length stays within what every
  // file system allows.
  if (leaf.size() > 180) leaf.resize(180);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = join(
        dir, "." + leaf + "." + std::to_string(::getpid()) + "-" + std::to_string(++state_->temporaries_made) + ".tmp");
    int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    // A replaced file keeps its permissions.
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);
    return std::make_unique<TemporaryOutput>(*this, fd, std::move(temporary), target, path);
  }
  return nullptr;
}

bool RealFileSystem::remove(std::string_view name) {
  std::string path = resolve(name);
  bool ok = ::unlink(path.c_str()) == 0;
  forget(path);
  return ok;
}

bool RealFileSystem::exists(std::string_view name) {
  std::error_code ec;
  // The entry itself: a symbolic link is there even when what it names is not.
  return fs::exists(fs::symlink_status(resolve(name), ec));
}

bool RealFileSystem::is_directory(std::string_view name) {
  std::error_code ec;
  return fs::is_directory(resolve(name), ec);
}

bool RealFileSystem::is_device(std::string_view name) {
  struct stat st {};
  if (::stat(resolve(name).c_str(), &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool RealFileSystem::make_directory(std::string_view name) {
  std::string path = resolve(name);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::error_code ec;
  fs::create_directory(path, ec);
  forget(path);
  return fs::is_directory(path, ec);
}

OutputPlace RealFileSystem::output_place(std::string_view name) {
  OutputPlace place;
  const std::string path = resolve(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) place.id = FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
  place.key = fold(state_->canonical_place(path));
  return place;
}

}  // namespace kit
