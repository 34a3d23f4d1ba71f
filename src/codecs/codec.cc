/*
 * Shared codec helpers: the no-palette refusal, ByteSource's refills, padding a short pixel block
 * for the writers, and the Write-fault check that ends each writer.
 */
#include "codecs/codec.h"

#include <algorithm>

namespace kit {

void report_no_palette(RunContext& rt, const File& f) {
  report_file_error(rt, "Picture has no palette; give a palette file to convert it to", f);
}

ByteSource::ByteSource(File& f, uint64_t start, uint64_t end) : f_(f), remaining_(end > start ? end - start : 0) {
  f_.seek(start);
}

bool ByteSource::load() {
  const size_t want = size_t(std::min<uint64_t>(remaining_, kLoadSize));
  if (want == 0) return false;
  if (buf_.empty()) buf_.resize(kLoadSize);
  len_ = read_block(f_, buf_.data(), want);
  // A short read ends the source: remaining drops to 0, so the next load returns false instead of
  // trying again.
  remaining_ = len_ == want ? remaining_ - want : 0;
  pos_ = 0;
  return len_ > 0;
}

const uint8_t* pixels_to_write(const Picture& picture, std::vector<uint8_t>& padded) {
  size_t need = size_t(picture.width) * picture.height;
  if (picture.pixels.size() >= need) return picture.pixels.data();
  padded.assign(picture.pixels.begin(), picture.pixels.end());
  padded.resize(need, 0);
  return padded.data();
}

bool check_written(RunContext& rt, File& f) {
  if (io_failed(f) != 0) {
    report_file_error(rt, "Write fault", f);
    return false;
  }
  return true;
}

}  // namespace kit
