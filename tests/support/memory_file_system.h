// An in-memory file system for tests, fuzz targets and benchmarks, with
// injectable faults. It is no part of the programs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/filesys.h"

namespace kit {

// An in-memory file system for tests and fuzzing. Names are matched the same
// case-insensitive way as on the host, and outputs take their place only
// when committed, as there.
class MemoryFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileHandle> open_read(std::string_view name) override;
  std::unique_ptr<FileHandle> create(std::string_view name) override;
  bool remove(std::string_view name) override;
  bool exists(std::string_view name) override;
  bool is_directory(std::string_view name) override;
  bool make_directory(std::string_view name) override;
  bool remove_directory(std::string_view name) override;
  OutputPlace output_place(std::string_view name) override;
  std::string failure() override { return failure_; }

  void put(std::string_view name, std::vector<uint8_t> data);
  void put(std::string_view name, std::string_view text);
  // The data of a file, null when there is none.
  const std::vector<uint8_t>* get(std::string_view name) const;
  std::string text(std::string_view name) const;
  std::vector<std::string> names() const;
  // Every file, by the name it has, with its data.
  std::map<std::string, std::vector<uint8_t>> contents() const;
  // Outputs created and neither committed nor dropped yet.
  size_t pending_outputs() const { return pending_; }

  // Faults. The k-th write (1-based, counted over all files) moves nothing.
  void fail_write_at(int k) { fail_write_at_ = k; }
  int writes() const { return writes_; }
  // The name of the file whose write was refused; empty before that.
  const std::string& refused_write() const { return refused_write_; }
  // Reads of this file stop short at `limit` bytes from its start.
  void cut_reads(std::string_view name, uint64_t limit);
  void refuse_create(std::string_view name);
  void refuse_all_creates(bool on) { refuse_all_creates_ = on; }
  // Committing an output of this name fails, as a refused rename would.
  void refuse_commit(std::string_view name);
  // The reason the host gives for each refusal above and for a missing file
  // (reason_text's words); none when empty, as before this is called.
  void give_reason(std::string reason) { reason_ = std::move(reason); }

 private:
  friend class MemoryHandle;
  friend class MemoryOutput;
  std::string key(std::string_view name) const;
  struct Entry {
    std::string name;  // as first created
    std::shared_ptr<std::vector<uint8_t>> data;
    uint64_t number = 0;  // a new one for every file put in place
  };
  bool commit(const std::string& name, std::shared_ptr<std::vector<uint8_t>> data);
  std::map<std::string, Entry> files_;  // keyed by the folded name
  std::set<std::string> dirs_;
  std::map<std::string, uint64_t> cuts_;
  std::set<std::string> refused_;
  std::set<std::string> refused_commits_;
  bool refuse_all_creates_ = false;
  int fail_write_at_ = 0;
  int writes_ = 0;
  uint64_t next_number_ = 1;
  size_t pending_ = 0;
  std::string refused_write_;
  std::string reason_;
  std::string failure_;  // the last refusal's reason
};

}  // namespace kit
