// The file services behind the tools. A name here is the name a tool formed:
// "\" separates directories, and on POSIX hosts names behave as on a
// case-insensitive, case-preserving file system. Tests substitute
// MemoryFileSystem, which can also inject faults.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kit {

// One open file of the host. Transfers move at most n bytes and say how many
// moved; a failing operation reports false or a short count.
class FileHandle {
 public:
  virtual ~FileHandle() = default;
  virtual size_t read(void* buffer, size_t n) = 0;
  virtual size_t write(const void* buffer, size_t n) = 0;
  virtual bool seek(uint64_t position) = 0;
  virtual uint64_t size() = 0;
  virtual bool close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading; null when it cannot.
  virtual std::unique_ptr<FileHandle> open_read(std::string_view name) = 0;
  // Creates a file for writing, truncating an existing one; null when it cannot.
  virtual std::unique_ptr<FileHandle> create(std::string_view name) = 0;
  virtual bool remove(std::string_view name) = 0;
  virtual bool exists(std::string_view name) = 0;
  // Creates a directory (parents must exist); true when it exists afterwards.
  virtual bool make_directory(std::string_view name) = 0;
};

// The host's file system.
class RealFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileHandle> open_read(std::string_view name) override;
  std::unique_ptr<FileHandle> create(std::string_view name) override;
  bool remove(std::string_view name) override;
  bool exists(std::string_view name) override;
  bool make_directory(std::string_view name) override;

  // The host path a name refers to: each existing component is matched
  // case-insensitively (an exact match wins, else the first in sorted order);
  // components that match nothing are kept as formed.
  std::string resolve(std::string_view name);

 private:
  // A directory's names in sorted order, and for each folded name the first
  // of them that folds to it.
  struct Listing {
    std::vector<std::string> names;
    std::unordered_map<std::string, std::string> by_fold;
  };
  Listing& listing(const std::string& dir);
  void forget(const std::string& path);
  // Directory listings, kept for the run and updated by our own creates and
  // removes, so that thousands of opens in one directory stay cheap.
  std::map<std::string, Listing> listings_;
};

// An in-memory file system for tests and fuzzing. Names are matched the same
// case-insensitive way as on the host.
class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileHandle> open_read(std::string_view name) override;
  std::unique_ptr<FileHandle> create(std::string_view name) override;
  bool remove(std::string_view name) override;
  bool exists(std::string_view name) override;
  bool make_directory(std::string_view name) override;

  void put(std::string_view name, std::vector<uint8_t> data);
  void put(std::string_view name, std::string_view text);
  // The data of a file, null when there is none.
  const std::vector<uint8_t>* get(std::string_view name) const;
  std::string text(std::string_view name) const;
  std::vector<std::string> names() const;

  // Faults. The k-th write (1-based, counted over all files) moves nothing.
  void fail_write_at(int k) { fail_write_at_ = k; }
  int writes() const { return writes_; }
  // The name of the file whose write was refused; empty before that.
  const std::string& refused_write() const { return refused_write_; }
  // Reads of this file stop short at `limit` bytes from its start.
  void cut_reads(std::string_view name, uint64_t limit);
  void refuse_create(std::string_view name);
  void refuse_all_creates(bool on) { refuse_all_creates_ = on; }

 private:
  friend class MemoryHandle;
  std::string key(std::string_view name) const;
  struct Entry {
    std::string name;  // as first created
    std::shared_ptr<std::vector<uint8_t>> data;
  };
  std::map<std::string, Entry> files_;  // keyed by the folded name
  std::set<std::string> dirs_;
  std::map<std::string, uint64_t> cuts_;
  std::set<std::string> refused_;
  bool refuse_all_creates_ = false;
  int fail_write_at_ = 0;
  int writes_ = 0;
  std::string refused_write_;
};

}  // namespace kit
