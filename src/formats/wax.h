// The WAX sprite file: a header naming up to 32 WAX records, each with 32
// view slots naming sequences, each sequence naming up to 32 frames, each
// frame placing one cell. Records are linked by absolute file offsets (0 in a
// slot means nothing); an item named from several slots is stored once and
// recognised by its offset. Cells have the FME cell layout (formats/fme.h),
// every position inside a cell counted from its own cell header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "common/file.h"
#include "formats/fme.h"
#include "image/picture.h"

namespace kit {

inline constexpr uint32_t kWaxSignature = 0x11000;
inline constexpr size_t kWaxHeaderSize = 160;
inline constexpr size_t kWaxRecordSize = 156;
inline constexpr size_t kSeqRecordSize = 144;
inline constexpr size_t kFrameRecordSize = kFrameHeaderSize;  // 32
inline constexpr size_t kSlots = 32;                          // in every table of offsets
inline constexpr size_t kMaxWaxRecords = kSlots;              // the header has room for 32

using Slots = std::array<uint32_t, kSlots>;

// At offset 0. The counts are written by the builder and not needed by
// readers, which find every item by following offsets.
struct WaxHeader {
  uint32_t signature = kWaxSignature;
  int32_t seq_count = 0;
  int32_t frame_count = 0;
  int32_t cell_count = 0;
  Slots wax_offsets{};

  std::array<uint8_t, kWaxHeaderSize> bytes() const;
  static WaxHeader parse(const uint8_t* bytes);  // kWaxHeaderSize bytes
};

// ww, wh and fr are carried through unchanged; the view slots name the
// sequence shown in each of 32 directions.
struct WaxRecord {
  int32_t ww = 65536;
  int32_t wh = 65536;
  int32_t fr = 8;
  Slots seq_offsets{};

  std::array<uint8_t, kWaxRecordSize> bytes() const;
  static WaxRecord parse(const uint8_t* bytes);  // kWaxRecordSize bytes
};

// Frames in playing order in the first slots; the rest are 0.
struct SeqRecord {
  Slots frame_offsets{};

  std::array<uint8_t, kSeqRecordSize> bytes() const;
  static SeqRecord parse(const uint8_t* bytes);  // kSeqRecordSize bytes
};

// A WAX frame record has the layout of the FME frame header: insertion point,
// mirror flag, the offset of its cell.
using FrameRecord = FrameHeader;

// Where the builder puts each item: the header, the WAX records, the
// sequences, the frames, then the cells, one after the other without gaps.
struct WaxLayout {
  uint32_t waxes = 0, seqs = 0, frames = 0;

  uint32_t wax_offset(uint32_t i) const { return uint32_t(kWaxHeaderSize + kWaxRecordSize * i); }
  uint32_t seq_offset(uint32_t i) const { return wax_offset(waxes) + uint32_t(kSeqRecordSize * i); }
  uint32_t frame_offset(uint32_t i) const { return seq_offset(seqs) + uint32_t(kFrameRecordSize * i); }
  uint32_t cell_area() const { return frame_offset(frames); }
};

// The 8-direction pattern: sequence j of eight fills slots 4j - 2 .. 4j + 1
// (mod 32), so sequence 0 is centred on slot 0.
constexpr size_t eight_direction_group(size_t slot) { return ((slot + 2) / 4) % 8; }

template <class T>
std::array<T, kSlots> spread_eight_directions(const std::array<T, 8>& eight) {
  std::array<T, kSlots> slots{};
  for (size_t s = 0; s < kSlots; ++s) slots[s] = eight[eight_direction_group(s)];
  return slots;
}

// True when every group of four slots holds one value; the eight values are
// then those of slots 0, 4, ..., 28.
template <class T>
bool in_eight_direction_pattern(const std::array<T, kSlots>& slots) {
  for (size_t s = 0; s < kSlots; ++s) {
    if (slots[s] != slots[4 * eight_direction_group(s)]) return false;
  }
  return true;
}

// Everything a reader finds by following offsets from the header. Each list
// holds distinct offsets in the order they were first met; an item's number
// is its position in its list.
struct WaxContents {
  std::vector<uint32_t> wax_offsets, seq_offsets, frame_offsets, cell_offsets;
  std::vector<WaxRecord> waxes;
  std::vector<SeqRecord> seqs;
  std::vector<FrameRecord> frames;
  std::vector<CellHeader> cells;  // as far as each header could be read
  // Whether the item's record lay wholly inside the file (else the missing
  // bytes were taken as 0).
  std::vector<bool> wax_read, seq_read, frame_read, cell_read;

  // The number of the item at `offset`; -1 for 0 or an offset not listed.
  int seq_number(uint32_t offset) const { return number_in(seq_index_, offset); }
  int frame_number(uint32_t offset) const { return number_in(frame_index_, offset); }
  int cell_number(uint32_t offset) const { return number_in(cell_index_, offset); }

  // Appends a non-zero offset not yet listed. Used by the reader.
  void add_wax(uint32_t offset);
  void add_seq(uint32_t offset);
  void add_frame(uint32_t offset);
  void add_cell(uint32_t offset);

 private:
  using Index = std::unordered_map<uint32_t, int>;
  static int number_in(const Index& index, uint32_t offset);
  Index wax_index_, seq_index_, frame_index_, cell_index_;
};

// Follows the offsets from the header: the WAX records in slot order, then
// the sequences of each WAX record, the frames of each sequence and the cell
// of each frame, each list in the order of the one before. Every list is
// bounded by the slots that name it (at most 32 WAX records, 1024 sequences,
// 32768 frames and cells), so a damaged file cannot make it loop or grow
// without bound. Parts of records beyond the end of the file read as 0.
// Returns false when any record did not lie wholly inside the file; reports
// nothing.
[[nodiscard]] bool read_wax_structure(File& f, WaxContents& contents);

enum class CellDecode {
  ok,
  damaged,    // the cell's data does not fit in the file or contradicts itself
  no_memory,  // reported by check_picture_memory
};

// Decodes the cell whose header is at `offset` into the picture (its palette
// is left alone). A compressed value of exactly 1 means skip-coded columns,
// any other value plain ones. A column that decodes to a length other than
// the cell's height is used as decoded (cut, or filled with 0) after
// "Warning: collumn length mismatch <file>". Before anything is allocated the
// cell's data must lie inside the file, and a coded cell must have at least
// the bytes its height needs (one code byte covers at most 127 pixels), so a
// small file never makes a large picture. `damaged` is not reported here.
[[nodiscard]] CellDecode decode_wax_cell(RunContext& rt, File& f, uint32_t offset, Picture& picture);

}  // namespace kit
