#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "common/names.h"

namespace kit {

// ---------------------------------------------------------------- MemoryFileSystem

class MemoryHandle : public FileHandle {
 public:
  MemoryHandle(MemoryFileSystem& owner, std::string name, std::shared_ptr<std::vector<uint8_t>> data, uint64_t cut,
               std::optional<FileId> id)
      : owner_(owner), name_(std::move(name)), data_(std::move(data)), cut_(cut), id_(id) {}

  size_t read(void* buffer, size_t n) override {
    uint64_t end = std::min<uint64_t>(data_->size(), cut_);
    if (pos_ >= end) return 0;
    size_t moved = static_cast<size_t>(std::min<uint64_t>(n, end - pos_));
    std::memcpy(buffer, data_->data() + pos_, moved);
    pos_ += moved;
    return moved;
  }
  size_t write(const void* buffer, size_t n) override {
    failure_.clear();
    if (++owner_.writes_ == owner_.fail_write_at_) {
      owner_.refused_write_ = name_;
      failure_ = owner_.reason_;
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
  std::optional<FileId> id() override { return id_; }
  std::string failure() override { return failure_; }

 protected:
  MemoryFileSystem& owner_;
  std::string name_;
  std::shared_ptr<std::vector<uint8_t>> data_;
  uint64_t cut_;
  std::optional<FileId> id_;
  uint64_t pos_ = 0;
  std::string failure_;
};

// Written into a buffer of its own, which takes the file's place when
// committed: readers of the earlier file keep seeing the earlier data, as
// after a rename on the host.
class MemoryOutput : public MemoryHandle {
 public:
  MemoryOutput(MemoryFileSystem& owner, std::string name)
      : MemoryHandle(owner, std::move(name), std::make_shared<std::vector<uint8_t>>(), UINT64_MAX, std::nullopt) {
    ++owner_.pending_;
  }
  ~MemoryOutput() override { MemoryOutput::discard(); }
  bool commit() override {
    if (done_) return false;
    done_ = true;
    --owner_.pending_;
    if (owner_.commit(name_, data_)) return true;
    failure_ = owner_.reason_;
    return false;
  }
  void discard() override {
    if (done_) return;
    done_ = true;
    --owner_.pending_;
  }

 private:
  bool done_ = false;
};

std::string MemoryFileSystem::key(std::string_view name) const {
  std::string k;
  for (char c : name) k += (c == '\\') ? '/' : lower_char(c);
  while (k.size() > 2 && k[0] == '.' && k[1] == '/') k.erase(0, 2);
  return k;
}

std::unique_ptr<FileHandle> MemoryFileSystem::open_read(std::string_view name) {
  failure_.clear();
  auto it = files_.find(key(name));
  if (it == files_.end()) {
    failure_ = reason_;
    return nullptr;
  }
  auto cut = cuts_.find(key(name));
  uint64_t limit = cut == cuts_.end() ? UINT64_MAX : cut->second;
  return std::make_unique<MemoryHandle>(*this, it->second.name, it->second.data, limit, FileId{0, it->second.number});
}

std::unique_ptr<FileHandle> MemoryFileSystem::create(std::string_view name) {
  failure_.clear();
  std::string k = key(name);
  if (refuse_all_creates_ || refused_.count(k) || dirs_.count(k)) {
    failure_ = reason_;
    return nullptr;
  }
  return std::make_unique<MemoryOutput>(*this, std::string(name));
}

bool MemoryFileSystem::commit(const std::string& name, std::shared_ptr<std::vector<uint8_t>> data) {
  std::string k = key(name);
  if (refused_commits_.count(k) || dirs_.count(k)) return false;
  auto it = files_.find(k);
  // A file replaced keeps the name it had.
  std::string kept = it == files_.end() ? name : it->second.name;
  files_[k] = Entry{std::move(kept), std::move(data), next_number_++};
  return true;
}

bool MemoryFileSystem::remove(std::string_view name) { return files_.erase(key(name)) > 0; }

bool MemoryFileSystem::exists(std::string_view name) {
  std::string k = key(name);
  while (!k.empty() && k.back() == '/') k.pop_back();
  return files_.count(k) > 0 || dirs_.count(k) > 0;
}

bool MemoryFileSystem::is_directory(std::string_view name) {
  std::string k = key(name);
  while (!k.empty() && k.back() == '/') k.pop_back();
  return dirs_.count(k) > 0;
}

bool MemoryFileSystem::make_directory(std::string_view name) {
  std::string k = key(name);
  while (!k.empty() && k.back() == '/') k.pop_back();
  if (files_.count(k)) return false;
  dirs_.insert(k);
  return true;
}

bool MemoryFileSystem::remove_directory(std::string_view name) {
  std::string k = key(name);
  while (!k.empty() && k.back() == '/') k.pop_back();
  if (dirs_.count(k) == 0) return false;
  const std::string inside = k + "/";
  for (const auto& [file, entry] : files_) {
    if (file.starts_with(inside)) return false;
  }
  for (const std::string& dir : dirs_) {
    if (dir.starts_with(inside)) return false;
  }
  dirs_.erase(k);
  return true;
}

OutputPlace MemoryFileSystem::output_place(std::string_view name) {
  OutputPlace place;
  place.key = key(name);
  auto it = files_.find(place.key);
  if (it != files_.end()) place.id = FileId{0, it->second.number};
  return place;
}

void MemoryFileSystem::put(std::string_view name, std::vector<uint8_t> data) {
  files_[key(name)] = Entry{std::string(name), std::make_shared<std::vector<uint8_t>>(std::move(data)), next_number_++};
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

std::map<std::string, std::vector<uint8_t>> MemoryFileSystem::contents() const {
  std::map<std::string, std::vector<uint8_t>> out;
  for (const auto& [k, e] : files_) out[e.name] = *e.data;
  return out;
}

void MemoryFileSystem::cut_reads(std::string_view name, uint64_t limit) { cuts_[key(name)] = limit; }

void MemoryFileSystem::refuse_create(std::string_view name) { refused_.insert(key(name)); }

void MemoryFileSystem::refuse_commit(std::string_view name) { refused_commits_.insert(key(name)); }

}  // namespace kit
