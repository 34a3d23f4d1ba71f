#include "formats/bm.h"

#include "common/bytes.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "formats/column_coding.h"

namespace kit {

BmOptions BmOptions::from_switches(std::string_view switches) {
  BmOptions options;
  if (switches.find('2') != std::string_view::npos) {
    options.compression = 2;
  } else if (switches.find('1') != std::string_view::npos) {
    options.compression = 1;
  }
  options.transparent = switches.find('T') != std::string_view::npos;
  return options;
}

uint8_t height_exponent(uint16_t height) { return uint8_t(std::bit_width(height) - 1); }

std::array<uint8_t, kBmHeaderSize> bm_header(const BmOptions& options, const Picture& picture) {
  std::array<uint8_t, kBmHeaderSize> h{};
  std::copy(kBmMagic.begin(), kBmMagic.end(), h.begin());
  put16(&h[4], picture.width);
  put16(&h[6], picture.height);
  put16(&h[8], picture.width);
  put16(&h[10], picture.height);
  h[12] = options.transparent ? kBmTransparent : kBmOpaque;
  h[13] = height_exponent(picture.height);
  put16(&h[14], options.compression);
  put32(&h[kBmDataSizeOffset], uint32_t(picture.width) * picture.height);
  return h;
}

bool write_bm(RunContext& rt, const BmOptions& options, const Picture& picture, File& f) {
  std::string line = "Writing " + f.name() + ":";
  if (options.transparent) line += " Transparent,";
  if (options.compression != 0) {
    line += " Coding " + std::to_string(options.compression);
  } else {
    line += " Uncompressed";
  }
  rt.console.line(line);

  const auto header = bm_header(options, picture);
  write_block(f, header.data(), header.size());
  return write_bm_columns(rt, f, picture, options.compression);
}

bool write_bm_columns(RunContext& rt, File& f, const Picture& picture, uint8_t compression) {
  const size_t width = picture.width;
  const size_t height = picture.height;
  const bool coded = compression == 1 || compression == 2;
  if (coded && width > kBmMaxCodedWidth) {
    report_file_error(rt, "width>6000 - can't write compressed BM", f);
    return false;
  }

  // Columns are taken from the picture a band at a time; a band of plain
  // columns is already laid out as in the file. Tall pictures simply get
  // larger buffers.
  const uint64_t start = f.tell();
  if (!coded) {
    write_plain_columns(f, picture);
  } else {
    const size_t band = std::min(kColumnBand, width);
    std::vector<uint8_t> columns(band * height);
    const auto encode = compression == 1 ? encode_runs : encode_skips;
    std::vector<uint8_t> codes(band * max_coded_length(height));
    std::vector<uint8_t> table(4 * width);
    // At most 6000 columns of at most 65535 + 517 bytes: fits in 32 bits.
    uint32_t offset = 0;
    for (size_t x0 = 0; x0 < width; x0 += band) {
      const size_t count = std::min(band, width - x0);
      get_columns(picture, x0, count, columns.data());
      size_t length = 0;
      for (size_t c = 0; c < count; ++c) {
        put32(&table[4 * (x0 + c)], uint32_t(offset + length));
        length += encode(columns.data() + c * height, height, codes.data() + length);
      }
      write_block(f, codes.data(), length);
      offset += uint32_t(length);
    }
    uint8_t size[4];
    put32(size, offset);
    // The data size field sits 16 bytes before the column data.
    constexpr uint64_t back = kBmHeaderSize - kBmDataSizeOffset;
    if (start >= back) {
      f.seek(start - back);
      write_block(f, size, sizeof size);
    }
    f.seek(start + offset);
    if (width) write_block(f, table.data(), table.size());
  }

  if (io_failed(f) != 0) {
    report_file_error(rt, "Write fault", f);
    return false;
  }
  return true;
}

BmHeader BmHeader::parse(const uint8_t* bytes) {
  // `bytes` is file byte 4.
  BmHeader h;
  h.width = get16(bytes);
  h.height = get16(bytes + 2);
  h.width2 = get16(bytes + 4);
  h.height2 = get16(bytes + 6);
  h.transparency = bytes[8];
  h.compression = get16(bytes + 10);
  h.data_size = get32(bytes + 12);
  return h;
}

bool read_bm_picture(RunContext& rt, File& f, const BmHeader& header, Picture& picture, bool is_member) {
  const uint8_t compression = is_member ? 0 : uint8_t(header.compression);
  const uint16_t width = header.width;
  const uint16_t height = header.height;
  if (!check_picture_memory(rt, width, height, f)) return false;
  const uint64_t data = f.tell();
  if (compression == 0) {
    // Plain columns are all in the file, or the read would come up short.
    if (!plain_columns_fit(f, data, width, height)) {
      report_file_error(rt, "Read fault", f);
      return false;
    }
    if (!make_picture_room(rt, picture, width, height, f, PixelFill::by_reader)) return false;
    read_plain_columns(f, picture);
  } else if (compression == 1 || compression == 2) {
    if (!coded_columns_fit(f, data, width, height)) {
      report_file_error(rt, "Picture larger than its data", f);
      return false;
    }
    if (!make_picture_room(rt, picture, width, height, f, PixelFill::by_reader)) return false;
    const auto coding = compression == 1 ? ColumnCoding::runs : ColumnCoding::skips;
    if (!read_coded_columns(rt, f, picture, data, data + header.data_size, header.data_size, coding)) {
      return false;
    }
  } else {
    report_file_error(rt, "Unknown compression method", f);
    return false;
  }
  if (io_failed(f) != 0) {
    report_file_error(rt, "Read fault", f);
    return false;
  }
  return true;
}

}  // namespace kit
