#include "formats/columns.h"

#include <algorithm>
#include <cstring>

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

}  // namespace kit
