#include "formats/column_coding.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/byte_scan.h"
#include "common/bytes.h"
#include "formats/column_transpose.h"

namespace kit {

namespace {

// L literal bytes as codes 0x7F of 127 bytes each and a last code L mod 127
// with its bytes. The run coding writes the last code even when it is 0; the
// skip coding never writes a code 0.
size_t put_literal(const uint8_t* bytes, size_t length, uint8_t* out, bool zero_tail) {
  size_t o = 0;
  while (length >= 127) {
    out[o++] = 0x7F;
    std::memcpy(out + o, bytes, 127);
    o += 127;
    bytes += 127;
    length -= 127;
  }
  if (length > 0 || zero_tail) {
    out[o++] = uint8_t(length);
    if (length) std::memcpy(out + o, bytes, length);
    o += length;
  }
  return o;
}

}  // namespace

size_t encode_runs(const uint8_t* column, size_t n, uint8_t* out) {
  size_t o = 0;
  size_t literal = 0;  // where the pending literal stretch starts
  // A run is three or more equal bytes; each search starts where the last
  // run ended.
  for (size_t p = find_triple(column, 0, n); p < n; p = find_triple(column, p, n)) {
    const uint8_t v = column[p];
    if (p > literal) o += put_literal(column + literal, p - literal, out + o, true);
    const size_t end = run_end(column, p + 3, n, v);
    size_t run = end - p;
    for (; run >= 126; run -= 126) {
      out[o++] = 0xFE;
      out[o++] = v;
    }
    out[o++] = uint8_t(0x80 + run);  // (0x80, v) when the run was a multiple of 126
    out[o++] = v;
    p = literal = end;
  }
  if (n > literal) o += put_literal(column + literal, n - literal, out + o, true);
  return o;
}

size_t encode_skips(const uint8_t* column, size_t n, uint8_t* out) {
  size_t o = 0;
  size_t literal = 0;
  // A skip is two or more zeros.
  for (size_t p = find_zero_pair(column, 0, n); p < n; p = find_zero_pair(column, p, n)) {
    if (p > literal) o += put_literal(column + literal, p - literal, out + o, false);
    const size_t end = run_end(column, p + 2, n, 0);
    size_t skip = end - p;
    for (; skip >= 127; skip -= 127) out[o++] = 0xFF;
    if (skip) out[o++] = uint8_t(0x80 + skip);
    p = literal = end;
  }
  if (n > literal) o += put_literal(column + literal, n - literal, out + o, false);
  return o;
}

namespace {

// The one decoding loop of both codings; `runs` selects the meaning of the
// codes from 0x80 on.
size_t decode(const uint8_t* code, size_t n, uint8_t* column, size_t capacity, bool runs) {
  size_t p = 0;
  size_t out = 0;
  while (p < n) {
    const uint8_t c = code[p++];
    if (c < 0x80) {
      const size_t have = std::min<size_t>(c, n - p);
      const size_t fit = std::min(have, capacity - out);
      if (fit) std::memcpy(column + out, code + p, fit);
      if (fit < have) return kColumnOverrun;
      out += have;
      p += have;
      if (have < c) break;  // the codes end inside the literal bytes
      continue;
    }
    if (runs && c == 0xFF) break;
    const size_t count = c - 0x80u;
    if (runs) {
      if (p == n) break;  // no value byte
      const uint8_t v = code[p++];
      const size_t fit = std::min(count, capacity - out);
      if (fit) std::memset(column + out, v, fit);
      if (fit < count) return kColumnOverrun;
    } else if (count > capacity - out) {
      return kColumnOverrun;
    }
    out += count;
  }
  return out;
}

}  // namespace

size_t decode_runs(const uint8_t* code, size_t n, uint8_t* column, size_t capacity) {
  return decode(code, n, column, capacity, true);
}

size_t decode_skips(const uint8_t* code, size_t n, uint8_t* column, size_t capacity) {
  return decode(code, n, column, capacity, false);
}

bool plain_columns_fit(File& f, uint64_t position, uint32_t width, uint32_t height) {
  const uint64_t size = f.size();
  return position <= size && uint64_t(width) * height <= size - position;
}

bool coded_columns_fit(File& f, uint64_t position, uint32_t width, uint32_t height) {
  const uint64_t size = f.size();
  if (position > size) return width == 0 || height == 0;
  // No code byte stands for more than 127 pixels.
  return uint64_t(width) * height <= (size - position) * 127;
}

namespace {

// Colour 0 in columns `from` to the right edge, where a read that came up
// short left them unwritten.
void clear_columns_from(Picture& picture, size_t from) {
  if (from >= picture.width) return;
  for (size_t y = 0; y < picture.height; ++y) std::memset(picture.row(y) + from, 0, picture.width - from);
}

}  // namespace

bool read_coded_columns(RunContext& rt, File& f, Picture& picture, uint64_t base, uint64_t table, uint64_t last_end,
                        ColumnCoding coding) {
  const size_t width = picture.width;
  const size_t height = picture.height;
  if (width == 0) return true;
  const uint64_t file_size = f.size();
  if (table > file_size || 4 * uint64_t(width) > file_size - table) {
    report_file_error(rt, "Bad column table", f);
    return false;
  }
  std::vector<uint8_t> entries(4 * width);
  f.seek(table);
  if (!read_exactly(f, entries.data(), entries.size())) return false;

  // Every column must lie inside the file before anything is decoded, so a
  // damaged table fails as a whole instead of reading garbage.
  auto start_of = [&](size_t x) { return uint64_t(get32(&entries[4 * x])); };
  auto end_of = [&](size_t x) { return x + 1 < width ? start_of(x + 1) : last_end; };
  for (size_t x = 0; x < width; ++x) {
    const uint64_t start = start_of(x);
    const uint64_t end = end_of(x);
    if (end < start || base > file_size || end > file_size - base) {
      report_file_error(rt, "Bad column table", f);
      return false;
    }
  }

  const auto decoder = coding == ColumnCoding::runs ? decode_runs : decode_skips;
  std::vector<uint8_t> columns(std::min(kColumnBand, width) * height);
  std::vector<uint8_t> code;
  bool short_read = false;
  for (size_t x0 = 0, count = 0; x0 < width; x0 += count) {
    count = put_band_at(picture, x0);
    std::fill(columns.begin(), columns.begin() + ptrdiff_t(count * height), uint8_t(0));
    for (size_t c = 0; c < count; ++c) {
      const uint64_t start = start_of(x0 + c);
      const size_t length = size_t(end_of(x0 + c) - start);
      if (code.size() < length) code.resize(length);
      f.seek(base + start);
      const size_t got = read_block(f, code.data(), length);
      uint8_t* column = columns.data() + c * height;
      if (decoder(code.data(), got, column, height) != height) {
        rt.console.line("Warning: collumn length mismatch " + f.name());
      }
      // The file is shorter than it said: nothing after this column is
      // decoded, and io_failed tells the caller.
      if (got != length) {
        short_read = true;
        break;
      }
    }
    put_columns(picture, x0, count, columns.data());
    if (short_read) {
      clear_columns_from(picture, x0 + count);
      break;
    }
  }
  return true;
}

void write_plain_columns(File& f, const Picture& picture) {
  const size_t width = picture.width;
  const size_t height = picture.height;
  const size_t band = std::min(kColumnBand, width);
  std::vector<uint8_t> columns(band * height);
  for (size_t x0 = 0; x0 < width; x0 += band) {
    const size_t count = std::min(band, width - x0);
    get_columns(picture, x0, count, columns.data());
    if (height) write_block(f, columns.data(), count * height);
  }
}

void read_plain_columns(File& f, Picture& picture) {
  const size_t width = picture.width;
  const size_t height = picture.height;
  if (width == 0 || height == 0) return;
  std::vector<uint8_t> columns(std::min(kColumnBand, width) * height);
  for (size_t x0 = 0, count = 0; x0 < width; x0 += count) {
    count = put_band_at(picture, x0);
    const size_t got = read_block(f, columns.data(), count * height);
    if (got != count * height) {
      std::fill(columns.begin() + ptrdiff_t(got), columns.end(), uint8_t(0));
      put_columns(picture, x0, count, columns.data());
      clear_columns_from(picture, x0 + count);
      return;  // short: the transfer fault is set
    }
    put_columns(picture, x0, count, columns.data());
  }
}

}  // namespace kit
