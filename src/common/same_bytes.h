// An output over an existing file compared with that file as it is written,
// so that a file that would come out the same is not written at all. Both
// hosts' file systems use it: they read the file, this compares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kit {

class SameBytes {
 public:
  // Reads exactly n bytes of the file from `position`; false when it cannot.
  using ReadAt = std::function<bool(uint8_t* out, size_t n, uint64_t position)>;
  // Writes n bytes to the output that takes over; false when it cannot.
  using Write = std::function<bool(const uint8_t* in, size_t n)>;

  explicit SameBytes(uint64_t file_size) : size_(file_size) {}

  // Whether the next n bytes of the file are these; counted when they are.
  bool next(const void* buffer, size_t n, const ReadAt& read_at);
  // The bytes written so far, all the file's own.
  uint64_t matched() const { return matched_; }
  // Every byte of the file was written, and no more.
  bool whole() const { return matched_ == size_; }
  // Copies the bytes that matched (the file's first bytes) to the output
  // that takes over once a byte differs; false when a read or write fails.
  bool copy_matched(const ReadAt& read_at, const Write& write);

 private:
  static constexpr size_t kChunk = 64 * 1024;
  uint64_t size_;
  uint64_t matched_ = 0;
  std::vector<uint8_t> scratch_;
};

}  // namespace kit
