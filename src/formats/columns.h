// The column layout shared by BM textures, FME frames and WAX cells: a
// picture stored column by column, x = 0 first, each column bottom pixel
// first, plain or coded one column at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/picture.h"

namespace kit {

// Copies column x, `height` bytes, bottom pixel first.
void get_column(const Picture& picture, size_t x, uint8_t* out);

// Copies the `count` columns x0 .. x0 + count - 1 one after the other, each
// `height` bytes, bottom pixel first: the band as it stands in a file of
// plain columns. Works through the picture in small tiles, so that a band of
// kColumnBand columns uses every byte of each cache line it reads. Requires
// x0 + count <= width.
void get_columns(const Picture& picture, size_t x0, size_t count, uint8_t* out);

// How many columns the writers take out of the picture at once: one cache
// line of each row.
inline constexpr size_t kColumnBand = 64;

// The longest code either coding makes of a column of n bytes.
constexpr size_t max_coded_length(size_t n) { return n + n / 127 + 1; }

// Run coding (BM compression 1): code c < 0x80 is followed by c literal
// bytes; c >= 0x80 by one byte v standing for c - 0x80 copies of v.
// `out` must hold max_coded_length(n) bytes; returns the coded length.
size_t encode_runs(const uint8_t* column, size_t n, uint8_t* out);

// Skip coding (BM compression 2, FME frames, WAX cells): 0x01..0x7F is
// followed by that many literal bytes; 0x81..0xFF stands for c - 0x80 zeros.
// `out` must hold max_coded_length(n) bytes; returns the coded length.
size_t encode_skips(const uint8_t* column, size_t n, uint8_t* out);

}  // namespace kit
