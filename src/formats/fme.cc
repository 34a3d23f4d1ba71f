#include "formats/fme.h"

#include "common/bytes.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "formats/column_coding.h"

namespace kit {

FmeOptions FmeOptions::from_switches(std::string_view switches) {
  FmeOptions options;
  options.compressed = switches.find('U') == std::string_view::npos ? 1 : 0;
  return options;
}

std::array<uint8_t, kFrameHeaderSize> FrameHeader::bytes() const {
  std::array<uint8_t, kFrameHeaderSize> b{};
  put32(&b[0], uint32_t(x_shift));
  put32(&b[4], uint32_t(y_shift));
  put32(&b[8], flip);
  put32(&b[12], cell_offset);
  return b;
}

FrameHeader FrameHeader::parse(const uint8_t* bytes) {
  FrameHeader h;
  h.x_shift = int32_t(get32(bytes));
  h.y_shift = int32_t(get32(bytes + 4));
  h.flip = get32(bytes + 8);
  h.cell_offset = get32(bytes + 12);
  return h;
}

std::array<uint8_t, kCellHeaderSize> CellHeader::bytes() const {
  std::array<uint8_t, kCellHeaderSize> b{};
  put32(&b[0], width);
  put32(&b[4], height);
  put32(&b[8], compressed);
  put32(&b[12], data_size);
  return b;
}

CellHeader CellHeader::parse(const uint8_t* bytes) {
  CellHeader h;
  h.width = get32(bytes);
  h.height = get32(bytes + 4);
  h.compressed = get32(bytes + 8);
  h.data_size = get32(bytes + 12);
  return h;
}

bool write_cell(RunContext& rt, File& f, const Picture& picture, uint32_t compressed) {
  const size_t width = picture.width;
  const size_t height = picture.height;
  CellHeader header;
  header.width = picture.width;
  header.height = picture.height;
  header.compressed = compressed;
  header.data_size = uint32_t(width * height);  // at most 65535 x 65535

  // The header, then (coded) the column table, kept in memory until the
  // codes are out and then written again with the header.
  std::vector<uint8_t> head(kCellHeaderSize + (compressed ? 4 * width : 0));
  {
    const auto h = header.bytes();
    std::copy(h.begin(), h.end(), head.begin());
  }
  const uint64_t start = f.tell();
  write_block(f, head.data(), head.size());

  if (compressed == 0) {
    write_plain_columns(f, picture);
    return true;
  }

  const size_t band = std::min(kColumnBand, width);
  std::vector<uint8_t> columns(band * height);

  std::vector<uint8_t> codes(band * max_coded_length(height));
  uint64_t position = head.size();  // of the next code, from the cell header
  for (size_t x0 = 0; x0 < width; x0 += band) {
    const size_t count = std::min(band, width - x0);
    get_columns(picture, x0, count, columns.data());
    size_t length = 0;
    for (size_t c = 0; c < count; ++c) {
      put32(&head[kCellHeaderSize + 4 * (x0 + c)], uint32_t(position + length));
      length += encode_skips(columns.data() + c * height, height, codes.data() + length);
    }
    // Only a picture near 65535 x 65535 of noise gets here; its positions
    // would wrap, so it is refused rather than written wrong.
    if (position + length > std::numeric_limits<uint32_t>::max()) {
      report_file_error(rt, "Cell too large", f);
      return false;
    }
    write_block(f, codes.data(), length);
    position += length;
  }

  header.data_size = uint32_t(position);
  const auto h = header.bytes();
  std::copy(h.begin(), h.end(), head.begin());
  f.seek(start);
  write_block(f, head.data(), head.size());
  f.seek(start + position);
  return true;
}

bool write_fme(RunContext& rt, File& f, const Picture& picture, const FmeOptions& options) {
  rt.console.line("Writing " + f.name() + ":" + (options.compressed ? " Compressed" : " Uncompressed"));

  FrameHeader frame;
  frame.x_shift = options.x_shift;
  frame.y_shift = options.y_shift;
  frame.flip = options.flip;
  const auto b = frame.bytes();
  write_block(f, b.data(), b.size());
  if (!write_cell(rt, f, picture, options.compressed)) return false;

  if (io_failed(f) != 0) {
    report_file_error(rt, "Write fault", f);
    return false;
  }
  return true;
}

bool read_cell(RunContext& rt, File& f, uint64_t cell_start, Picture& picture, CellHeader& cell) {
  uint8_t bytes[kCellHeaderSize];
  f.seek(cell_start);
  if (!read_exactly(f, bytes, kCellHeaderSize)) return false;
  cell = CellHeader::parse(bytes);
  const uint16_t width = uint16_t(cell.width);
  const uint16_t height = uint16_t(cell.height);
  if (!check_picture_memory(rt, width, height, f)) return false;
  const uint64_t columns = cell_start + kCellHeaderSize;
  if (cell.compressed == 1) {
    if (!coded_columns_fit(f, columns, width, height)) {
      report_file_error(rt, "Picture larger than its data", f);
      return false;
    }
    if (!make_picture_room(rt, picture, width, height, f, PixelFill::by_reader)) return false;
    if (!read_coded_columns(rt, f, picture, cell_start, columns, cell.data_size, ColumnCoding::skips)) {
      return false;
    }
  } else {
    if (!plain_columns_fit(f, columns, width, height)) {
      report_file_error(rt, "Read fault", f);
      return false;
    }
    if (!make_picture_room(rt, picture, width, height, f, PixelFill::by_reader)) return false;
    read_plain_columns(f, picture);
  }
  if (io_failed(f) != 0) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  return true;
}

bool read_fme(RunContext& rt, File& f, Picture& picture, FmeOptions& options) {
  uint8_t bytes[kFrameHeaderSize];
  f.seek(0);
  if (!read_exactly(f, bytes, kFrameHeaderSize)) return false;
  const FrameHeader frame = FrameHeader::parse(bytes);
  CellHeader cell;
  if (!read_cell(rt, f, frame.cell_offset, picture, cell)) return false;
  options.compressed = cell.compressed != 0 ? 1 : 0;
  options.x_shift = frame.x_shift;
  options.y_shift = frame.y_shift;
  options.flip = frame.flip;
  return true;
}

}  // namespace kit
