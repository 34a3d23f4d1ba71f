#include "common/same_bytes.h"

#include <algorithm>
#include <cstring>

namespace kit {

bool SameBytes::next(const void* buffer, size_t n, const ReadAt& read_at) {
  if (n > size_ - matched_) return false;
  const auto* in = static_cast<const uint8_t*>(buffer);
  if (scratch_.empty()) scratch_.resize(kChunk);
  for (size_t done = 0; done < n;) {
    const size_t want = std::min(n - done, scratch_.size());
    if (!read_at(scratch_.data(), want, matched_ + done)) return false;
    if (std::memcmp(scratch_.data(), in + done, want) != 0) return false;
    done += want;
  }
  matched_ += n;
  return true;
}

bool SameBytes::copy_matched(const ReadAt& read_at, const Write& write) {
  if (scratch_.empty()) scratch_.resize(kChunk);
  bool ok = true;
  for (uint64_t at = 0; ok && at < matched_;) {
    const size_t want = size_t(std::min<uint64_t>(matched_ - at, scratch_.size()));
    ok = read_at(scratch_.data(), want, at) && write(scratch_.data(), want);
    at += want;
  }
  std::vector<uint8_t>().swap(scratch_);
  return ok;
}

}  // namespace kit
