#include "common/filesys.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/names.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- host files

class StdioHandle : public FileHandle {
 public:
  explicit StdioHandle(std::FILE* f) : f_(f) { std::setvbuf(f_, nullptr, _IONBF, 0); }
  ~StdioHandle() override { close(); }

  size_t read(void* buffer, size_t n) override { return f_ ? std::fread(buffer, 1, n, f_) : 0; }
  size_t write(const void* buffer, size_t n) override { return f_ ? std::fwrite(buffer, 1, n, f_) : 0; }
  bool seek(uint64_t position) override {
    if (!f_) return false;
#ifdef _WIN32
    return _fseeki64(f_, static_cast<long long>(position), SEEK_SET) == 0;
#else
    return fseeko(f_, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
  }
  uint64_t size() override {
    if (!f_) return 0;
#ifdef _WIN32
    long long here = _ftelli64(f_);
    _fseeki64(f_, 0, SEEK_END);
    long long end = _ftelli64(f_);
    _fseeki64(f_, here, SEEK_SET);
#else
    off_t here = ftello(f_);
    fseeko(f_, 0, SEEK_END);
    off_t end = ftello(f_);
    fseeko(f_, here, SEEK_SET);
#endif
    return end < 0 ? 0 : static_cast<uint64_t>(end);
  }
  bool close() override {
    if (!f_) return true;
    bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }

 private:
  std::FILE* f_;
};

std::string fold(std::string_view s) { return lower_string(s); }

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

}  // namespace

// ---------------------------------------------------------------- RealFileSystem

RealFileSystem::Listing& RealFileSystem::listing(const std::string& dir) {
  auto it = listings_.find(dir);
  if (it != listings_.end()) return it->second;
  Listing l;
  std::error_code ec;
  for (fs::directory_iterator d(dir.empty() ? "." : dir, ec), end; !ec && d != end; d.increment(ec)) {
    l.names.push_back(d->path().filename().string());
  }
  std::sort(l.names.begin(), l.names.end());
  // In sorted order, so the first name of each folded form is the one kept.
  for (const std::string& n : l.names) l.by_fold.emplace(fold(n), n);
  return listings_.emplace(dir, std::move(l)).first->second;
}

void RealFileSystem::forget(const std::string& path) {
  // Keep the cached listing of the parent in step with our own change.
  fs::path p(path);
  std::string dir = p.parent_path().string();
  auto it = listings_.find(dir);
  if (it == listings_.end()) return;
  std::string leaf = p.filename().string();
  Listing& l = it->second;
  auto& names = l.names;
  auto pos = std::lower_bound(names.begin(), names.end(), leaf);
  std::error_code ec;
  bool present = fs::exists(path, ec);
  const std::string folded = fold(leaf);
  if (present && (pos == names.end() || *pos != leaf)) {
    names.insert(pos, leaf);
    auto [at, added] = l.by_fold.emplace(folded, leaf);
    if (!added && leaf < at->second) at->second = leaf;
  }
  if (!present && pos != names.end() && *pos == leaf) {
    names.erase(pos);
    auto at = l.by_fold.find(folded);
    if (at != l.by_fold.end() && at->second == leaf) {
      // The next name of the same folded form, if there is one, takes its place.
      l.by_fold.erase(at);
      for (const std::string& n : names) {
        if (fold(n) == folded) {
          l.by_fold.emplace(folded, n);
          break;
        }
      }
    }
  }
}

std::string RealFileSystem::resolve(std::string_view name) {
#ifdef _WIN32
  std::string out(name);
  return out;
#else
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
    std::string candidate = path.empty() || path.back() == '/' ? path + part : path + "/" + part;
    std::error_code ec;
    if (part != "." && part != ".." && !fs::exists(candidate, ec)) {
      const Listing& l = listing(path);
      auto match = l.by_fold.find(fold(part));
      if (match != l.by_fold.end()) {
        candidate = path.empty() || path.back() == '/' ? path + match->second : path + "/" + match->second;
      }
    }
    path = candidate;
  }
  return path;
#endif
}

std::unique_ptr<FileHandle> RealFileSystem::open_read(std::string_view name) {
  std::string path = resolve(name);
  std::error_code ec;
  if (path.empty() || fs::is_directory(path, ec)) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  return std::make_unique<StdioHandle>(f);
}

std::unique_ptr<FileHandle> RealFileSystem::create(std::string_view name) {
  std::string path = resolve(name);
  std::error_code ec;
  if (path.empty() || fs::is_directory(path, ec)) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return nullptr;
  forget(path);
  return std::make_unique<StdioHandle>(f);
}

bool RealFileSystem::remove(std::string_view name) {
  std::string path = resolve(name);
  bool ok = std::remove(path.c_str()) == 0;
  forget(path);
  return ok;
}

bool RealFileSystem::exists(std::string_view name) {
  std::error_code ec;
  return fs::exists(resolve(name), ec);
}

bool RealFileSystem::make_directory(std::string_view name) {
  std::string path = resolve(name);
  std::error_code ec;
  fs::create_directory(path, ec);
  forget(path);
  return fs::is_directory(path, ec);
}

// ---------------------------------------------------------------- MemoryFileSystem

class MemoryHandle : public FileHandle {
 public:
  MemoryHandle(MemoryFileSystem& owner, std::string name, std::shared_ptr<std::vector<uint8_t>> data, uint64_t cut)
      : owner_(owner), name_(std::move(name)), data_(std::move(data)), cut_(cut) {}

  size_t read(void* buffer, size_t n) override {
    uint64_t end = std::min<uint64_t>(data_->size(), cut_);
    if (pos_ >= end) return 0;
    size_t moved = static_cast<size_t>(std::min<uint64_t>(n, end - pos_));
    std::memcpy(buffer, data_->data() + pos_, moved);
    pos_ += moved;
    return moved;
  }
  size_t write(const void* buffer, size_t n) override {
    if (++owner_.writes_ == owner_.fail_write_at_) {
      owner_.refused_write_ = name_;
      return 0;
    }
    if (pos_ + n > data_->size()) data_->resize(pos_ + n);
    if (n) std::memcpy(data_->data() + pos_, buffer, n);
    pos_ += n;
    return n;
  }
  bool seek(uint64_t position) override {
    pos_ = position;
    return true;
  }
  uint64_t size() override { return data_->size(); }
  bool close() override { return true; }

 private:
  MemoryFileSystem& owner_;
  std::string name_;
  std::shared_ptr<std::vector<uint8_t>> data_;
  uint64_t cut_;
  uint64_t pos_ = 0;
};

std::string MemoryFileSystem::key(std::string_view name) const {
  std::string k;
  for (char c : name) k += (c == '\\') ? '/' : lower_char(c);
  while (k.size() > 2 && k[0] == '.' && k[1] == '/') k.erase(0, 2);
  return k;
}

std::unique_ptr<FileHandle> MemoryFileSystem::open_read(std::string_view name) {
  auto it = files_.find(key(name));
  if (it == files_.end()) return nullptr;
  auto cut = cuts_.find(key(name));
  uint64_t limit = cut == cuts_.end() ? UINT64_MAX : cut->second;
  return std::make_unique<MemoryHandle>(*this, it->second.name, it->second.data, limit);
}

std::unique_ptr<FileHandle> MemoryFileSystem::create(std::string_view name) {
  std::string k = key(name);
  if (refuse_all_creates_ || refused_.count(k) || dirs_.count(k)) return nullptr;
  auto it = files_.find(k);
  if (it == files_.end()) {
    it = files_.emplace(k, Entry{std::string(name), std::make_shared<std::vector<uint8_t>>()}).first;
  } else {
    it->second.data->clear();
  }
  return std::make_unique<MemoryHandle>(*this, it->second.name, it->second.data, UINT64_MAX);
}

bool MemoryFileSystem::remove(std::string_view name) { return files_.erase(key(name)) > 0; }

bool MemoryFileSystem::exists(std::string_view name) {
  std::string k = key(name);
  return files_.count(k) > 0 || dirs_.count(k) > 0;
}

bool MemoryFileSystem::make_directory(std::string_view name) {
  std::string k = key(name);
  while (!k.empty() && k.back() == '/') k.pop_back();
  if (files_.count(k)) return false;
  dirs_.insert(k);
  return true;
}

void MemoryFileSystem::put(std::string_view name, std::vector<uint8_t> data) {
  files_[key(name)] = Entry{std::string(name), std::make_shared<std::vector<uint8_t>>(std::move(data))};
}

void MemoryFileSystem::put(std::string_view name, std::string_view text) {
  put(name, std::vector<uint8_t>(text.begin(), text.end()));
}

const std::vector<uint8_t>* MemoryFileSystem::get(std::string_view name) const {
  auto it = files_.find(key(name));
  return it == files_.end() ? nullptr : it->second.data.get();
}

std::string MemoryFileSystem::text(std::string_view name) const {
  const std::vector<uint8_t>* d = get(name);
  return d ? std::string(d->begin(), d->end()) : std::string();
}

std::vector<std::string> MemoryFileSystem::names() const {
  std::vector<std::string> out;
  for (const auto& [k, e] : files_) out.push_back(e.name);
  return out;
}

void MemoryFileSystem::cut_reads(std::string_view name, uint64_t limit) { cuts_[key(name)] = limit; }

void MemoryFileSystem::refuse_create(std::string_view name) { refused_.insert(key(name)); }

}  // namespace kit
