#include "formats/columns.h"

#include "common/bytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kit {

void get_column(const Picture& picture, size_t x, uint8_t* out) { get_columns(picture, x, 1, out); }

void get_columns(const Picture& picture, size_t x0, size_t count, uint8_t* out) {
  const size_t width = picture.width;
  const size_t height = picture.height;
  const uint8_t* pixels = picture.pixels.data();
  // Tiles of kTile x kTile pixels are turned over in a small local block:
  // each row of a tile is one short contiguous read, and each column of it
  // one contiguous write. Writing the band's columns straight from the rows
  // would touch kTile lines a power-of-two stride apart for every row, which
  // all fall into the same cache set.
  constexpr size_t kTile = 64;
  uint8_t tile[kTile * kTile];
  for (size_t c0 = 0; c0 < count; c0 += kTile) {
    const size_t cols = std::min(kTile, count - c0);
    for (size_t y0 = 0; y0 < height; y0 += kTile) {
      const size_t rows = std::min(kTile, height - y0);
      const uint8_t* src = pixels + y0 * width + x0 + c0;
      for (size_t r = 0; r < rows; ++r, src += width) {
        for (size_t c = 0; c < cols; ++c) tile[c * kTile + r] = src[c];
      }
      for (size_t c = 0; c < cols; ++c) std::memcpy(out + (c0 + c) * height + y0, tile + c * kTile, rows);
    }
  }
}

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
  size_t p = 0;
  while (p < n) {
    const uint8_t v = column[p];
    if (p + 2 < n && column[p + 1] == v && column[p + 2] == v) {
      if (p > literal) o += put_literal(column + literal, p - literal, out + o, true);
      size_t end = p + 3;
      while (end < n && column[end] == v) ++end;
      size_t run = end - p;
      for (; run >= 126; run -= 126) {
        out[o++] = 0xFE;
        out[o++] = v;
      }
      out[o++] = uint8_t(0x80 + run);  // (0x80, v) when the run was a multiple of 126
      out[o++] = v;
      p = literal = end;
    } else {
      ++p;
    }
  }
  if (n > literal) o += put_literal(column + literal, n - literal, out + o, true);
  return o;
}

size_t encode_skips(const uint8_t* column, size_t n, uint8_t* out) {
  size_t o = 0;
  size_t literal = 0;
  size_t p = 0;
  while (p < n) {
    if (column[p] == 0 && p + 1 < n && column[p + 1] == 0) {
      if (p > literal) o += put_literal(column + literal, p - literal, out + o, false);
      size_t end = p + 2;
      while (end < n && column[end] == 0) ++end;
      size_t skip = end - p;
      for (; skip >= 127; skip -= 127) out[o++] = 0xFF;
      if (skip) out[o++] = uint8_t(0x80 + skip);
      p = literal = end;
    } else {
      ++p;
    }
  }
  if (n > literal) o += put_literal(column + literal, n - literal, out + o, false);
  return o;
}

void put_column(Picture& picture, size_t x, const uint8_t* column) { put_columns(picture, x, 1, column); }

void put_columns(Picture& picture, size_t x0, size_t count, const uint8_t* in) {
  const size_t width = picture.width;
  const size_t height = picture.height;
  uint8_t* pixels = picture.pixels.data();
  // The same small tiles as get_columns, turned over the other way.
  constexpr size_t kTile = 64;
  uint8_t tile[kTile * kTile];
  for (size_t c0 = 0; c0 < count; c0 += kTile) {
    const size_t cols = std::min(kTile, count - c0);
    for (size_t y0 = 0; y0 < height; y0 += kTile) {
      const size_t rows = std::min(kTile, height - y0);
      for (size_t c = 0; c < cols; ++c) std::memcpy(tile + c * kTile, in + (c0 + c) * height + y0, rows);
      uint8_t* dst = pixels + y0 * width + x0 + c0;
      for (size_t r = 0; r < rows; ++r, dst += width) {
        for (size_t c = 0; c < cols; ++c) dst[c] = tile[c * kTile + r];
      }
    }
  }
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

bool read_coded_columns(Runtime& rt, File& f, Picture& picture, uint64_t base, uint64_t table,
                        uint64_t last_end, ColumnCoding coding) {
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
  if (read_block(f, entries.data(), entries.size()) != entries.size()) {
    (void)io_failed(rt);
    report_file_error(rt, "Read fault", f);
    return false;
  }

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
  const size_t band = std::min(kColumnBand, width);
  std::vector<uint8_t> columns(band * height);
  std::vector<uint8_t> code;
  bool short_read = false;
  for (size_t x0 = 0; x0 < width; x0 += band) {
    const size_t count = std::min(band, width - x0);
    std::fill(columns.begin(), columns.begin() + ptrdiff_t(count * height), uint8_t(0));
    for (size_t c = 0; c < count; ++c) {
      const uint64_t start = start_of(x0 + c);
      const size_t length = size_t(end_of(x0 + c) - start);
      if (code.size() < length) code.resize(length);
      f.seek(base + start);
      const size_t got = read_block(f, code.data(), length);
      if (got != length) short_read = true;
      uint8_t* column = columns.data() + c * height;
      if (decoder(code.data(), got, column, height) != height) {
        rt.console.line("Warning: collumn length mismatch " + f.name());
      }
    }
    put_columns(picture, x0, count, columns.data());
    if (short_read) break;  // the file is shorter than it said; io_failed tells the caller
  }
  return true;
}

void read_plain_columns(File& f, Picture& picture) {
  const size_t width = picture.width;
  const size_t height = picture.height;
  if (width == 0 || height == 0) return;
  const size_t band = std::min(kColumnBand, width);
  std::vector<uint8_t> columns(band * height);
  for (size_t x0 = 0; x0 < width; x0 += band) {
    const size_t count = std::min(band, width - x0);
    const size_t got = read_block(f, columns.data(), count * height);
    if (got != count * height) {
      std::fill(columns.begin() + ptrdiff_t(got), columns.end(), uint8_t(0));
      put_columns(picture, x0, count, columns.data());
      return;  // short: the transfer fault is set
    }
    put_columns(picture, x0, count, columns.data());
  }
}

}  // namespace kit
