// The FME sprite frame: a 32-byte frame header that places the frame, and one
// cell - a 24-byte cell header and the picture's columns, plain or
// skip-coded. WAX sprite files hold cells of the same layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/file.h"
#include "image/picture.h"

namespace kit {

struct FmeOptions {
  uint8_t compressed = 1;  // 1 skip-codes the columns, 0 stores them plain
  int32_t x_shift = 0;     // insertion offset of the cell
  int32_t y_shift = 0;
  uint32_t flip = 0;  // mirror flag; the builder always writes 0

  // Compressed unless the switches hold "U"; shifts and flip 0.
  static FmeOptions from_switches(std::string_view switches);
};

// The default insertion offsets put the cell's bottom centre on the
// insertion point: x -(width div 2), y -height.
constexpr int32_t default_x_shift(uint16_t width) { return -int32_t(width / 2); }
constexpr int32_t default_y_shift(uint16_t height) { return -int32_t(height); }

inline constexpr size_t kFrameHeaderSize = 32;
inline constexpr size_t kCellHeaderSize = 24;
// Where an FME file's cell header starts.
inline constexpr uint32_t kFmeCellOffset = 32;

// Frame header, file bytes 0..31: x shift, y shift, flip, the offset of the
// cell header, 16 zero bytes.
struct FrameHeader {
  int32_t x_shift = 0;
  int32_t y_shift = 0;
  uint32_t flip = 0;
  uint32_t cell_offset = kFmeCellOffset;

  std::array<uint8_t, kFrameHeaderSize> bytes() const;
  static FrameHeader parse(const uint8_t* bytes);  // kFrameHeaderSize bytes
};

// Cell header: width, height, compressed, data size, 8 zero bytes. The data
// size of a plain cell is width x height; of a coded cell, the bytes from the
// start of the cell header to the end of the last column. Every position in a
// coded cell (the column table's entries) counts from the cell header.
struct CellHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t compressed = 0;
  uint32_t data_size = 0;

  std::array<uint8_t, kCellHeaderSize> bytes() const;
  static CellHeader parse(const uint8_t* bytes);  // kCellHeaderSize bytes
};

// Writes one cell at the file's current position and leaves the position at
// its end. A non-zero `compressed` (written as it is into the header)
// skip-codes the columns: the header, the column table of width 32-bit
// entries, then the codes; the header and table are written again once the
// codes are out. Transfer faults are left for the caller's io_failed; the
// only report is "Cell too large" when a coded cell would outgrow its 32-bit
// positions (false, nothing more written).
[[nodiscard]] bool write_cell(RunContext& rt, File& f, const Picture& picture, uint32_t compressed);

// Writes "Writing <name>: Compressed" (or " Uncompressed") and a whole FME
// file into a newly created file. False after a report ("Write fault" for a
// failed transfer); the caller deletes the output.
[[nodiscard]] bool write_fme(RunContext& rt, File& f, const Picture& picture, const FmeOptions& options);

// Reads the cell whose header starts at `cell_start` into the picture: the
// low 16 bits of its width and height, columns skip-coded when the
// compressed field is exactly 1, plain otherwise. False after a report:
// "Low memory", "Bad column table", "Picture larger than its data" (the
// file cannot hold what the header claims) or "Read fault".
[[nodiscard]] bool read_cell(RunContext& rt, File& f, uint64_t cell_start, Picture& picture, CellHeader& cell);

// Reads a whole FME file: the frame header, then its cell. `options` gets
// the shifts and flip of the frame header and `compressed` 1 when the
// cell's compressed field is not 0. False after a report.
[[nodiscard]] bool read_fme(RunContext& rt, File& f, Picture& picture, FmeOptions& options);

}  // namespace kit
