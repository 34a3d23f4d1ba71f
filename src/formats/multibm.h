// The multiple BM: one BM file holding the frames of an animated texture or
// the states of a switch texture. A 32-byte header, the frame rate and the
// byte 2, a table of member offsets (counted from byte 34), then the members,
// each a 28-byte header and plain columns.
#pragma once

#include <array>
#include <cstdint>

#include "common/files.h"
#include "picture/picture.h"

namespace kit {

inline constexpr uint16_t kMultipleBmMark = 0xFFFE;  // in the second height field
inline constexpr uint32_t kMultipleBmTable = 34;     // where the member table starts
inline constexpr uint32_t kMemberHeaderSize = 28;

// The file header, bytes 0 to 31. `size_field` is the file size minus 32,
// low 16 bits.
std::array<uint8_t, 32> multiple_bm_header(uint16_t members, uint16_t size_field);

// The header in front of one member's columns.
std::array<uint8_t, kMemberHeaderSize> member_header(const Picture& picture, bool transparent);

}  // namespace kit
