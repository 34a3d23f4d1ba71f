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
inline constexpr uint32_t kFrameRateOffset = 32;  // the frame rate, then the byte 2
// A multiple BM larger than this probably does not work in the game.
inline constexpr uint64_t kMultipleBmGameSize = 65536;

// Writes a multiple BM front to back into a newly created file: the header
// and the frame rate, the room of the member table, then each member (its
// header and plain columns) with its table entry; the header's size field
// last, once the size is known.
class MultipleBmWriter {
 public:
  // Writes the header of `members` members, its size field still 0, and the
  // frame rate (0 for a switch), and leaves the room of the member table.
  MultipleBmWriter(File& out, uint16_t members, uint8_t rate);

  // Whether the file has taken every write so far: false after
  // "Error: Write fault file: <name>".
  [[nodiscard]] bool written();

  // Appends the next member: its header, its plain columns and its table
  // entry. False after write_bm_columns' report.
  [[nodiscard]] bool add(const Picture& picture, bool transparent);

  // Writes the header again with its size field (the file size minus 32,
  // low 16 bits) and returns the file's size.
  uint64_t finish();

 private:
  File& out_;
  uint16_t members_;
  uint16_t added_ = 0;
  uint64_t end_;  // of the last member written
};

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
