// The multiple BM: one BM file holding the frames of an animated texture or
// the states of a switch texture. A 32-byte header, the frame rate and the
// byte 2, a table of member offsets (counted from byte 34), then the members,
// each a 28-byte header and plain columns.
#pragma once

#include <array>
#include <cstdint>

#include "common/file.h"
#include "formats/bm.h"
#include "image/picture.h"

namespace kit {

inline constexpr uint16_t kMultipleBmMark = 0xFFFE;  // in the second height field
inline constexpr uint32_t kMultipleBmTable = 34;     // where the member table starts
inline constexpr uint32_t kMemberHeaderSize = 28;

// The file header, bytes 0 to 31. `size_field` is the file size minus 32,
// low 16 bits.
std::array<uint8_t, 32> multiple_bm_header(uint16_t members, uint16_t size_field);

// The header in front of one member's columns.
std::array<uint8_t, kMemberHeaderSize> member_header(const Picture& picture, bool transparent);

inline constexpr uint32_t kFrameRateOffset = 32;  // the frame rate, then the byte 2

// A member header's fields: width, height, both again, the data size and
// the transparency. Members are never coded: compression 0.
BmHeader parse_member_header(const uint8_t* bytes);  // kMemberHeaderSize bytes

// Reads the frame-rate byte (0 for a switch) and the byte after it. False
// after "Read fault".
[[nodiscard]] bool read_frame_rate(File& f, uint8_t& rate);

// Reads member i: its offset from the member table, its header and its
// plain columns into the picture. False after a report (read_bm_picture's,
// or "Read fault" when the table or the header lies beyond the file).
[[nodiscard]] bool read_member(RunContext& rt, File& f, uint32_t i, Picture& picture, BmHeader& member);

}  // namespace kit
