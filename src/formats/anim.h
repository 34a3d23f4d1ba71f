// The ANIM animation: a numbered series of DELT pictures.
//
// Layout (little-endian):
//   frame_count  16-bit signed: the number of frames
//   frames       frame_count times: a 32-bit unsigned length, then that many
//                bytes holding one complete DELT picture
// There is no index: a reader walks from frame to frame by the lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/file.h"
#include "image/picture.h"

namespace kit {

inline constexpr size_t kAnimCountSize = 2;
inline constexpr size_t kAnimLengthSize = 4;

// ---------------------------------------------------------------- writing

// Writes an ANIM file front to back into a newly created file: the frame
// count, then each frame, whose length is written in place once its picture
// is out, so that memory use does not grow with the frames.
class AnimWriter {
 public:
  // Writes the frame count at the start of `out`.
  AnimWriter(File& out, int16_t count);

  // Whether the file has taken every write so far: false after
  // "Error: Write fault file: <name>".
  [[nodiscard]] bool written();

  // Appends the next frame: its length and its DELT picture (write_delt).
  // False after write_delt's report, or after "Write fault" when the frame is
  // longer than its 32-bit length can say.
  [[nodiscard]] bool add(const Picture& picture, uint8_t background);

 private:
  File& out_;
};

// ---------------------------------------------------------------- reading

// Walks the frames of an ANIM file opened for reading.
class AnimReader {
 public:
  AnimReader(RunContext& rt, File& f) : rt_(rt), f_(f) {}

  // Reads frame_count from the start of the file. False after
  // "Error: Read fault file: <name>" when the file is too short to hold it.
  [[nodiscard]] bool read_frame_count();
  int16_t frame_count() const { return frame_count_; }

  // Seeks to the next frame, reads its length and decodes its picture with
  // decode_delt, then steps past it. False after a report (decode_delt's, or
  // "Read fault" when the length itself cannot be read); the caller stops.
  [[nodiscard]] bool decode_next_frame(Picture& picture, uint8_t background);

  // Where the next frame's length is, and the length of the last frame read.
  uint64_t next_position() const { return next_; }
  uint32_t last_length() const { return last_length_; }

 private:
  RunContext& rt_;
  File& f_;
  int16_t frame_count_ = 0;
  uint64_t next_ = kAnimCountSize;
  uint32_t last_length_ = 0;
};

// ---------------------------------------------------------------- frame names

// The name prefix of an animation's frame pictures: the directory of the
// output name and the first 5 characters of its base name
// ("OUT\BRIEFING.BMP" gives "OUT\brief").
std::string anim_frame_prefix(std::string_view output_name);

// The frame's number in a picture name: at least three digits with leading
// zeros. Frames 0 to 999 keep the 8.3-sized names "000" to "999"; later frames
// take as many digits as they need ("1000", ... "32766"), so no two frames of
// an animation ever share a name.
std::string anim_frame_number(unsigned index);

// prefix + anim_frame_number(index) + extension: "OUT\brief007.bmp".
std::string anim_frame_name(std::string_view prefix, unsigned index, std::string_view extension);

}  // namespace kit
