// The DELT picture: only the pixels that differ from a background colour,
// stored as horizontal strips with their positions, so that the game can draw
// the picture over whatever is already on the screen.
//
// Layout (every field little-endian, 16-bit unsigned):
//   header      left, top, right, bottom: the inclusive bounds of the stored
//               pixels; x counts from the left, y (row) from the top line.
//               All four are 0 when nothing is stored.
//   records     one per strip, in row order from the top, left to right:
//               size (n * 2, plus 1 when the data is run-coded), x, y, then
//               n raw palette indexes or the runs covering n pixels.
//   terminator  a size of 0.
//
// Run coding of a strip: a control byte c = 2k (k = 1..127) is followed by k
// literal indexes; c = 2k + 1 by one index repeated k times.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/file.h"
#include "image/picture.h"

namespace kit {

struct DeltHeader {
  uint16_t left = 0;
  uint16_t top = 0;
  uint16_t right = 0;
  uint16_t bottom = 0;
};

struct DeltRecordHeader {
  uint16_t size = 0;  // 2n, + 1 when run-coded; 0 is the terminator
  uint16_t x = 0;
  uint16_t y = 0;
};

inline constexpr size_t kDeltHeaderSize = 8;
inline constexpr size_t kDeltRecordHeaderSize = 6;
inline constexpr size_t kDeltTerminatorSize = 2;
inline constexpr uint8_t kDeltRunMax = 127;      // pixels of one run
inline constexpr uint8_t kDeltLiteralMax = 254;  // control of 127 literal bytes
inline constexpr uint8_t kDeltFillMax = 255;     // control of 127 repeats
// The longest strip one record can hold: 2n + 1 must fit the 16-bit size.
// Longer strips (only in pictures wider than this) become several records.
inline constexpr size_t kDeltStripMax = 32767;
// The reader takes the picture's data in loads of this many bytes.
inline constexpr size_t kDeltLoadSize = 6000;

// Bytes encode_delt_row may use for a row of `width` pixels, the run coding
// it tries in place included. Four bytes a pixel are always enough: the worst
// row, stored and background pixels alternating, needs seven for every two.
constexpr size_t max_delt_row_length(size_t width) { return 4 * width + 16; }

// The longest run coding of n pixels.
constexpr size_t max_delt_runs_length(size_t n) { return n + n / kDeltRunMax + 1; }

// Run-codes strip[0..n-1] into `out` (room for max_delt_runs_length(n)) and
// returns the number of bytes written. One or two equal pixels stay in the
// literal runs; three or more always make fill runs.
size_t encode_delt_runs(const uint8_t* strip, size_t n, uint8_t* out);

struct DeltRow {
  size_t length = 0;     // bytes written; 0 when the row stores nothing
  uint16_t first_x = 0;  // x of the first stored pixel (when length > 0)
  uint16_t last_x = 0;   // x of the last stored pixel (when length > 0)
};

// Encodes the records of one row, `y` counted from the top, into `out`
// (room for max_delt_row_length(width)). Every strip of pixels that differ
// from `background` becomes one record, run-coded when that is shorter than
// the raw pixels.
DeltRow encode_delt_row(const uint8_t* row, uint16_t width, uint16_t y, uint8_t background, uint8_t* out);

// Writes one DELT picture at the file's current position and leaves the
// position just after its terminator. The header is written first as a
// placeholder and patched in place at the end, so memory use does not grow
// with the picture's data. The only console line is the failure report
// "Error: Write fault file: <name>"; the caller writes "Writing <name>" and
// deletes the output when this returns false.
[[nodiscard]] bool write_delt(RunContext& rt, File& f, const Picture& picture, uint8_t background);

// Reads one DELT picture of `length` bytes from the file's current position
// into `picture` (size and pixels; the palette is left alone). The picture is
// right + 1 pixels wide and bottom + 1 rows high, `background` wherever no
// strip is stored. Failures are reported through report_file_error:
//   "Invalid picture - out of bounds"  a record outside the header's bounds
//   "Bad data"                         a raw record wider than the picture
//   "Read fault"                       the file or the picture's data ended
//                                      early, or a read failed
//   "Low memory: ..."                  the picture does not fit
// "Suspicious data, may lock up" is reported, and decoding goes on, when the
// runs of a record do not add up to its length. A run of length 0 takes its
// bytes and draws nothing. Whatever the data, nothing is written outside the
// picture (runs that go past it are clipped at its edge) and no more than
// `length` bytes are read.
[[nodiscard]] bool decode_delt(RunContext& rt, File& f, Picture& picture, uint64_t length, uint8_t background);

}  // namespace kit
