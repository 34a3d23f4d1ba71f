/*
 * Converts WAX records to and from their byte form, finds every item of a WAX file by following
 * offsets, and decodes one cell into a picture. read_wax_structure reads the header, then the WAX
 * records it names, then their sequences, frames and cells. Each level fills a WaxContents list
 * that the next level walks. The add_* methods keep 0 and repeats out of each list, and they
 * record each offset's number in a map for the *_number lookups. decode_wax_cell does not use the
 * discovery: it takes a cell's offset directly.
 */
#include "formats/wax.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "formats/column_coding.h"

namespace kit {

namespace {

void put_slots(uint8_t* p, const Slots& slots) {
  // Each table is 32 four-byte values, 128 bytes in all. Slots at 32 end the header at 160, slots
  // at 28 end a WAX record at 156, and slots at 16 end a sequence at 144.
  for (size_t i = 0; i < kSlots; ++i) put32(p + 4 * i, slots[i]);
}

Slots get_slots(const uint8_t* p) {
  Slots slots;
  for (size_t i = 0; i < kSlots; ++i) slots[i] = get32(p + 4 * i);
  return slots;
}

// Reads `n` bytes at `offset` into `out`, the part beyond the end of the file
// as 0. True when all of them were there.
bool read_record(File& f, uint32_t offset, uint8_t* out, size_t n) {
  // Zeroing the buffer first is what makes a short read leave the missing tail as 0.
  std::memset(out, 0, n);
  f.seek(offset);
  return f.read(out, n) == n;
}

}  // namespace

// ---------------------------------------------------------------- records

std::array<uint8_t, kWaxHeaderSize> WaxHeader::bytes() const {
  // Bytes 16 to 31 are not set and stay 0.
  std::array<uint8_t, kWaxHeaderSize> b{};
  put32(&b[0], signature);
  put32(&b[4], uint32_t(seq_count));
  put32(&b[8], uint32_t(frame_count));
  put32(&b[12], uint32_t(cell_count));
  put_slots(&b[32], wax_offsets);
  return b;
}

WaxHeader WaxHeader::parse(const uint8_t* bytes) {
  WaxHeader h;
  // The signature is kept but not checked, and the counts are reinterpreted as signed.
  h.signature = get32(bytes);
  h.seq_count = int32_t(get32(bytes + 4));
  h.frame_count = int32_t(get32(bytes + 8));
  h.cell_count = int32_t(get32(bytes + 12));
  h.wax_offsets = get_slots(bytes + 32);
  return h;
}

std::array<uint8_t, kWaxRecordSize> WaxRecord::bytes() const {
  // Bytes 12 to 27 are not set and stay 0.
  std::array<uint8_t, kWaxRecordSize> b{};
  put32(&b[0], uint32_t(ww));
  put32(&b[4], uint32_t(wh));
  put32(&b[8], uint32_t(fr));
  put_slots(&b[28], seq_offsets);
  return b;
}

WaxRecord WaxRecord::parse(const uint8_t* bytes) {
  WaxRecord r;
  r.ww = int32_t(get32(bytes));
  r.wh = int32_t(get32(bytes + 4));
  r.fr = int32_t(get32(bytes + 8));
  r.seq_offsets = get_slots(bytes + 28);
  return r;
}

std::array<uint8_t, kSeqRecordSize> SeqRecord::bytes() const {
  // Only the slots are written; bytes 0 to 15 stay 0.
  std::array<uint8_t, kSeqRecordSize> b{};
  put_slots(&b[16], frame_offsets);
  return b;
}

SeqRecord SeqRecord::parse(const uint8_t* bytes) {
  SeqRecord s;
  s.frame_offsets = get_slots(bytes + 16);
  return s;
}

// ---------------------------------------------------------------- discovery

int WaxContents::number_in(const Index& index, uint32_t offset) {
  // add_to never indexes 0, so looking up 0 always gives -1.
  auto it = index.find(offset);
  return it == index.end() ? -1 : it->second;
}

namespace {

void add_to(std::unordered_map<uint32_t, int>& index, std::vector<uint32_t>& list, uint32_t offset) {
  // A 0 slot and a repeated offset get no new number. A new offset's number is the list length
  // before the push, so the third distinct offset gets 2.
  if (offset == 0 || index.count(offset)) return;
  index.emplace(offset, int(list.size()));
  list.push_back(offset);
}

}  // namespace

void WaxContents::add_wax(uint32_t offset) { add_to(wax_index_, wax_offsets, offset); }
void WaxContents::add_seq(uint32_t offset) { add_to(seq_index_, seq_offsets, offset); }
void WaxContents::add_frame(uint32_t offset) { add_to(frame_index_, frame_offsets, offset); }
void WaxContents::add_cell(uint32_t offset) { add_to(cell_index_, cell_offsets, offset); }

bool read_wax_structure(File& f, WaxContents& c) {
  // Starting from an empty WaxContents keeps the numbers and read flags tied to this file alone.
  c = WaxContents{};
  bool whole = true;
  // One buffer, sized for the header as the largest record, is reused for every record.
  std::array<uint8_t, kWaxHeaderSize> buffer;

  // If the header is short, its missing slots read as 0, and add_wax skips those.
  whole &= read_record(f, 0, buffer.data(), kWaxHeaderSize);
  for (uint32_t offset : WaxHeader::parse(buffer.data()).wax_offsets) c.add_wax(offset);

  // Each list is complete before the next is begun, so every loop below runs
  // over a list that no longer grows.
  for (uint32_t offset : c.wax_offsets) {
    // A record that was only partly read is still parsed and followed, with its missing bytes as
    // 0. The read flag lets callers tell such records apart.
    bool read = read_record(f, offset, buffer.data(), kWaxRecordSize);
    whole &= read;
    c.wax_read.push_back(read);
    c.waxes.push_back(WaxRecord::parse(buffer.data()));
    for (uint32_t seq : c.waxes.back().seq_offsets) c.add_seq(seq);
  }
  for (uint32_t offset : c.seq_offsets) {
    bool read = read_record(f, offset, buffer.data(), kSeqRecordSize);
    whole &= read;
    c.seq_read.push_back(read);
    c.seqs.push_back(SeqRecord::parse(buffer.data()));
    for (uint32_t frame : c.seqs.back().frame_offsets) c.add_frame(frame);
  }
  for (uint32_t offset : c.frame_offsets) {
    bool read = read_record(f, offset, buffer.data(), kFrameRecordSize);
    whole &= read;
    c.frame_read.push_back(read);
    c.frames.push_back(FrameRecord::parse(buffer.data()));
    // Each frame names one cell, so there are never more cells than frames.
    c.add_cell(c.frames.back().cell_offset);
  }
  for (uint32_t offset : c.cell_offsets) {
    bool read = read_record(f, offset, buffer.data(), kCellHeaderSize);
    whole &= read;
    c.cell_read.push_back(read);
    c.cells.push_back(CellHeader::parse(buffer.data()));
  }
  return whole;
}

// ---------------------------------------------------------------- cells

CellDecode decode_wax_cell(RunContext& rt, File& f, uint32_t offset, Picture& picture) {
  const uint64_t file_size = f.size();
  // The sum is widened to 64 bits so an offset near 2^32 cannot wrap past the check.
  if (uint64_t(offset) + kCellHeaderSize > file_size) return CellDecode::damaged;
  std::array<uint8_t, kCellHeaderSize> head;
  if (!read_record(f, offset, head.data(), head.size())) return CellDecode::damaged;
  const CellHeader header = CellHeader::parse(head.data());
  // The header's width and height are cut to 16 bits.
  const uint16_t width = uint16_t(header.width);
  const uint16_t height = uint16_t(header.height);
  // This cannot underflow, because the check above keeps offset plus the header inside the file.
  const uint64_t after_header = file_size - offset - kCellHeaderSize;

  if (header.compressed != 1) {
    // Plain columns follow the header directly and are read from where read_record left the
    // position. For example, 10 by 3 needs 30 bytes.
    const uint64_t size = uint64_t(width) * height;
    if (size > after_header) return CellDecode::damaged;
    if (!check_picture_memory(rt, width, height, f)) return CellDecode::no_memory;
    std::vector<uint8_t> columns(size);
    // A cell with no pixels skips the read entirely.
    if (size && f.read(columns.data(), size) != size) return CellDecode::damaged;
    if (!make_picture_room(rt, picture, width, height, f, PixelFill::zero)) return CellDecode::no_memory;
    put_columns(picture, 0, width, columns.data());
    return CellDecode::ok;
  }

  // Every column of a coded cell has its table entry and at least one code
  // byte per 127 pixels.
  const uint64_t table_end = kCellHeaderSize + 4 * uint64_t(width);
  // This lower bound is checked before any allocation. A 4 by 20 cell needs 16 table bytes plus 4
  // code bytes. A 65535 by 65535 cell needs over 34 million bytes, so a small file is refused.
  if (4 * uint64_t(width) + uint64_t(width) * ((height + 126u) / 127u) > after_header) {
    return CellDecode::damaged;
  }
  // The cell is taken to span at least its column table, even when data_size says less, so every
  // table read below stays inside the buffer.
  const uint64_t cell_size = std::max<uint64_t>(table_end, header.data_size);
  if (offset + cell_size > file_size) return CellDecode::damaged;
  if (!check_picture_memory(rt, width, height, f)) return CellDecode::no_memory;

  std::vector<uint8_t> cell(cell_size);
  // The whole cell is read at once, and the table's positions are offsets into this buffer.
  if (!read_record(f, offset, cell.data(), cell.size())) return CellDecode::damaged;
  if (!make_picture_room(rt, picture, width, height, f, PixelFill::zero)) return CellDecode::no_memory;
  // Columns are decoded a band at a time and then turned into rows together.
  std::vector<uint8_t> columns(std::min<size_t>(kColumnBand, width) * height + 1);  // never empty, so never null
  // put_band_at gives the number of columns to handle from x0, and the loop advances by that
  // count.
  for (size_t x0 = 0, count = 0; x0 < width; x0 += count) {
    count = put_band_at(picture, x0);
    for (size_t c = 0; c < count; ++c) {
      const size_t x = x0 + c;
      const uint64_t start = get32(&cell[kCellHeaderSize + 4 * x]);
      // A column ends where the next one begins; the last column ends at data_size.
      const uint64_t end = x + 1 < width ? get32(&cell[kCellHeaderSize + 4 * (x + 1)]) : header.data_size;
      // Both bounds are checked against the buffer before decode_skips reads the column's bytes.
      if (start > end || end > cell_size) {
        put_columns(picture, x0, c, columns.data());  // the columns before it stay decoded
        return CellDecode::damaged;
      }
      // Skipped pixels are 0.
      uint8_t* column = columns.data() + c * height;
      std::memset(column, 0, height);
      // A length mismatch only warns. The zero fill above leaves any pixels not decoded at 0.
      if (decode_skips(cell.data() + start, size_t(end - start), column, height) != height) {
        rt.console.line("Warning: collumn length mismatch " + f.name());
      }
    }
    put_columns(picture, x0, count, columns.data());
  }
  return CellDecode::ok;
}

}  // namespace kit
