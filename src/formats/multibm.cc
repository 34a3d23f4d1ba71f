/*
 * Writes and reads the multiple BM. MultipleBmWriter's constructor writes a header with its size
 * field 0 and the two rate bytes, then seeks past the room of the member table. Each add appends
 * one member, seeks back to fill that member's table entry, then returns to the end. finish
 * rewrites the header once the size is known. The readers seek to the table entry of member i and
 * follow it to the member's header and columns.
 */
#include "formats/multibm.h"

#include <algorithm>

#include "common/bytes.h"
#include "formats/bm.h"

namespace kit {

namespace {

// The file header, bytes 0 to 31. `size_field` is the file size minus 32,
// low 16 bits.
std::array<uint8_t, 32> multiple_bm_header(uint16_t members, uint16_t size_field) {
  // Bytes 13 to 31 are not set here and stay 0.
  std::array<uint8_t, 32> h{};
  std::copy(kBmMagic.begin(), kBmMagic.end(), h.begin());
  put16(&h[4], 1);
  put16(&h[6], size_field);
  put16(&h[8], kMultipleBmMark);
  put16(&h[10], members);
  h[12] = kBmOpaque;
  return h;
}

std::array<uint8_t, kMemberHeaderSize> member_header(const Picture& picture, bool transparent) {
  // Bytes 13 to 15, 19 to 23 and 25 to 27 are not set and stay 0.
  std::array<uint8_t, kMemberHeaderSize> h{};
  put16(&h[0], picture.width);
  put16(&h[2], picture.height);
  put16(&h[4], picture.width);
  put16(&h[6], picture.height);
  put32(&h[8], uint32_t(picture.width) * picture.height);
  h[12] = height_exponent(picture.height);
  h[16] = 0x74;
  h[17] = 0x31;
  h[18] = 0x44;
  h[24] = transparent ? kBmTransparent : kBmOpaque;
  return h;
}

}  // namespace

// end_ starts just past the member table. With 3 members that is 34 + 12 = 46.
MultipleBmWriter::MultipleBmWriter(File& out, uint16_t members, uint8_t rate)
    : out_(out), members_(members), end_(kMultipleBmTable + 4ull * members) {
  const auto header = multiple_bm_header(members, 0);
  write_block(out_, header.data(), header.size());
  const uint8_t rate_bytes[2] = {rate, 2};
  write_block(out_, rate_bytes, sizeof rate_bytes);
  // The table room is skipped, not written; each add fills its own entry later.
  out_.seek(end_);
}

bool MultipleBmWriter::written() {
  if (io_failed(out_) == 0) return true;
  report_file_error(out_.context(), "Write fault", out_);
  return false;
}

bool MultipleBmWriter::add(const Picture& picture, bool transparent) {
  // Table entries count from byte 34, so a first member written at 46 gets the entry 12.
  const uint64_t start = end_;
  const auto header = member_header(picture, transparent);
  write_block(out_, header.data(), header.size());
  // On failure, end_, added_ and the table are left as they were before the call.
  if (!write_bm_columns(out_.context(), out_, picture, 0)) return false;
  end_ = out_.tell();
  uint8_t entry[4];
  put32(entry, uint32_t(start - kMultipleBmTable));
  out_.seek(kMultipleBmTable + 4ull * added_);
  write_block(out_, entry, sizeof entry);
  out_.seek(end_);
  ++added_;
  return true;
}

uint64_t MultipleBmWriter::finish() {
  // The size is cut to 16 bits. A 507-byte file gets 475, and a 65570-byte file gets 2.
  const auto header = multiple_bm_header(members_, uint16_t(end_ - 32));
  out_.seek(0);
  write_block(out_, header.data(), header.size());
  out_.seek(end_);
  return end_;
}

BmHeader parse_member_header(const uint8_t* bytes) {
  BmHeader h;
  h.width = get16(bytes);
  h.height = get16(bytes + 2);
  h.width2 = get16(bytes + 4);
  h.height2 = get16(bytes + 6);
  h.data_size = get32(bytes + 8);
  h.transparency = bytes[24];
  return h;
}

bool read_frame_rate(File& f, uint8_t& rate) {
  uint8_t bytes[2];
  f.seek(kFrameRateOffset);
  if (!read_exactly(f, bytes, 2)) return false;
  rate = bytes[0];
  return true;
}

bool read_member(RunContext& rt, File& f, uint32_t i, Picture& picture, BmHeader& member) {
  uint8_t entry[4];
  f.seek(kMultipleBmTable + 4ull * i);
  if (!read_exactly(f, entry, 4)) return false;
  // The entry is relative to byte 34, as add writes it.
  f.seek(kMultipleBmTable + uint64_t(get32(entry)));
  uint8_t header[kMemberHeaderSize];
  if (!read_exactly(f, header, kMemberHeaderSize)) return false;
  member = parse_member_header(header);
  return read_bm_picture(rt, f, member, picture, true);
}

}  // namespace kit
