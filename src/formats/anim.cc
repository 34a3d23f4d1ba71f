#include "formats/anim.h"

#include "common/bytes.h"
#include "common/names.h"
#include "formats/delt.h"

namespace kit {

void write_anim_frame_count(File& f, int16_t count) {
  uint8_t b[kAnimCountSize];
  put16(b, uint16_t(count));
  write_block(f, b, sizeof b);
}

uint64_t begin_anim_frame(File& f) {
  const uint64_t start = f.tell();
  const uint8_t placeholder[kAnimLengthSize] = {};
  write_block(f, placeholder, sizeof placeholder);
  return start;
}

bool end_anim_frame(RunContext& rt, File& f, uint64_t start) {
  const uint64_t end = f.tell();
  const uint64_t length = end - start - kAnimLengthSize;
  if (length > UINT32_MAX) {
    report_file_error(rt, "Write fault", f);
    return false;
  }
  uint8_t b[kAnimLengthSize];
  put32(b, uint32_t(length));
  f.seek(start);
  write_block(f, b, sizeof b);
  f.seek(end);
  return true;
}

bool finish_anim(RunContext& rt, File& f) {
  if (io_failed(f) != 0) {
    report_file_error(rt, "Write fault", f);
    return false;
  }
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
