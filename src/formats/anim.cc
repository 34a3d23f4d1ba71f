#include "formats/anim.h"

#include "common/bytes.h"
#include "common/names.h"
#include "formats/delt.h"

namespace kit {

AnimWriter::AnimWriter(File& out, int16_t count) : out_(out) {
  uint8_t b[kAnimCountSize];
  put16(b, uint16_t(count));
  write_block(out_, b, sizeof b);
}

bool AnimWriter::written() {
  if (io_failed(out_) == 0) return true;
  report_file_error(out_.context(), "Write fault", out_);
  return false;
}

bool AnimWriter::add(const Picture& picture, uint8_t background) {
  RunContext& rt = out_.context();
  const uint64_t start = out_.tell();
  const uint8_t placeholder[kAnimLengthSize] = {};
  write_block(out_, placeholder, sizeof placeholder);
  if (!write_delt(rt, out_, picture, background)) return false;
  const uint64_t end = out_.tell();
  const uint64_t length = end - start - kAnimLengthSize;
  if (length > UINT32_MAX) {
    report_file_error(rt, "Write fault", out_);
    return false;
  }
  uint8_t b[kAnimLengthSize];
  put32(b, uint32_t(length));
  out_.seek(start);
  write_block(out_, b, sizeof b);
  out_.seek(end);
  return true;
}

bool AnimReader::read_frame_count() {
  f_.seek(0);
  uint8_t b[kAnimCountSize] = {};
  if (!read_exactly(f_, b, sizeof b)) return false;
  frame_count_ = int16_t(get16(b));
  next_ = kAnimCountSize;
  return true;
}

bool AnimReader::decode_next_frame(Picture& picture, uint8_t background) {
  f_.seek(next_);
  uint8_t b[kAnimLengthSize] = {};
  if (!read_exactly(f_, b, sizeof b)) return false;
  last_length_ = get32(b);
  next_ += kAnimLengthSize + uint64_t(last_length_);
  return decode_delt(rt_, f_, picture, last_length_, background);
}

std::string anim_frame_prefix(std::string_view output_name) {
  return directory_of(output_name) + base_name(output_name).substr(0, 5);
}

std::string anim_frame_number(unsigned index) {
  std::string digits = std::to_string(index);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}

std::string anim_frame_name(std::string_view prefix, unsigned index, std::string_view extension) {
  std::string name(prefix);
  name += anim_frame_number(index);
  name += extension;
  return name;
}

}  // namespace kit
