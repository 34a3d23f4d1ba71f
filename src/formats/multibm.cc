#include "formats/multibm.h"

#include "formats/bm.h"

namespace kit {

namespace {

void put16(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}

void put32(uint8_t* at, uint32_t v) {
  put16(at, v & 0xFFFF);
  put16(at + 2, v >> 16);
}

}  // namespace

std::array<uint8_t, 32> multiple_bm_header(uint16_t members, uint16_t size_field) {
  std::array<uint8_t, 32> h{};
  h[0] = 0x42;
  h[1] = 0x4D;
  h[2] = 0x20;
  h[3] = 0x1E;
  put16(&h[4], 1);
  put16(&h[6], size_field);
  put16(&h[8], kMultipleBmMark);
  put16(&h[10], members);
  h[12] = kBmOpaque;
  return h;
}

std::array<uint8_t, kMemberHeaderSize> member_header(const Picture& picture, bool transparent) {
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

}  // namespace kit
