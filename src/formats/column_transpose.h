// Pictures turned into columns and back: the column layout of BM textures,
// FME frames and WAX cells stores a picture column by column, x = 0 first,
// each column bottom pixel first. The turns work through the picture in
// small tiles so that every cache line read or written is used whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/picture.h"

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

// Stores column x, `height` bytes, bottom pixel first: the reverse of
// get_column.
void put_column(Picture& picture, size_t x, const uint8_t* column);

// Stores `count` columns laid out one after the other, as get_columns gives
// them. Requires x0 + count <= width. In a picture larger than the caches,
// whole cache lines go straight to memory instead of being read in first.
void put_columns(Picture& picture, size_t x0, size_t count, const uint8_t* in);

// How many columns the readers put into the picture at once from column x0
// on: up to the next multiple of kColumnBand (a cache line of a row), at most
// to the width. The bands follow from the picture's size alone, never from
// where its storage lies, so the same file is always read in the same steps.
size_t put_band_at(const Picture& picture, size_t x0);

}  // namespace kit
