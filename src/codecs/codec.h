// What every picture codec shares: how a reader takes a picture that has no
// palette of its own, the refusal of one, the large loads in which run-coded
// data is read, and how the writers hand over their rows and report a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "image/picture.h"

namespace kit {

// What a reader does with a picture that has no palette (true colour): keep
// it for the palette step, or refuse it because no target palette is given.
enum class TrueColour { refuse, keep };

// keep when the caller names a target palette, refuse otherwise.
inline TrueColour true_colour_for(std::string_view palette_name) {
  return palette_name.empty() ? TrueColour::refuse : TrueColour::keep;
}

// The refusal of a true-colour picture when no target palette is given:
// "Error: Picture has no palette; give a palette file to convert it to file:
// NAME".
void report_no_palette(RunContext& rt, const File& f);

// Hands out the bytes of a file from a position up to an end in large loads
// (run-length coded BMP data; PCX data up to where the palette begins). A
// load the host cuts short sets the file's fault; the end does not.
class ByteSource {
 public:
  ByteSource(File& f, uint64_t start, uint64_t end);

  bool next(uint8_t& b) {
    if (pos_ == len_ && !load()) return false;
    b = buf_[pos_++];
    return true;
  }

 private:
  bool load();

  static constexpr size_t kLoadSize = 64 * 1024;
  File& f_;
  uint64_t remaining_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
};

// Rows are handed to write_block in batches of about this many bytes, always
// whole rows (or whole encoded lines), so that a large picture costs a few
// thousand transfers rather than one per row.
constexpr size_t kBatchBytes = 256 * 1024;

// The pixels to write from. The writers expect width x height bytes; should a
// caller hand over a shorter block, the missing pixels are written as colour 0
// instead of being read from beyond its end.
const uint8_t* pixels_to_write(const Picture& picture, std::vector<uint8_t>& padded);

// The end of a writer: false after "Write fault" when a write of the file
// failed, true otherwise. Collects the file's fault.
[[nodiscard]] bool check_written(RunContext& rt, File& f);

}  // namespace kit
