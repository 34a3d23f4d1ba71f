// The column codings shared by BM textures, FME frames and WAX cells: a
// picture stored column by column, x = 0 first, each column bottom pixel
// first, plain or coded one column at a time. The turning of rows into
// columns and back is in column_transpose.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/file.h"
#include "formats/column_transpose.h"
#include "image/picture.h"

namespace kit {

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

// What the decoders return when the codes ask for more pixels than the
// column has room for.
inline constexpr size_t kColumnOverrun = SIZE_MAX;

// Decode n code bytes into `column`, which has room for `capacity` pixels,
// and return the number of pixels produced. Whatever the codes say, nothing
// is written past `capacity` and nothing read past code[n - 1]: a code whose
// pixels would not fit fills the column to the end and gives
// kColumnOverrun; a code cut off by the end of the codes ends the column
// with what it has. Codes that produce nothing (0x00, 0x80) are allowed
// anywhere, also after a full column.
//
// Run coding: 0xFF ends the column at once; c < 0x80 copies the next c
// bytes; otherwise the next byte is repeated c - 0x80 times.
size_t decode_runs(const uint8_t* code, size_t n, uint8_t* column, size_t capacity);
// Skip coding: c < 0x80 copies the next c bytes; otherwise c - 0x80 pixels
// are skipped. Skipped pixels are not written: the caller clears the column.
size_t decode_skips(const uint8_t* code, size_t n, uint8_t* column, size_t capacity);

enum class ColumnCoding { runs, skips };

// Both readers write every pixel of the picture (colour 0 where the data
// gives none), so its room need not be filled first.
//
// Reads the coded columns of a picture already sized (width x height): a
// table of `width` 32-bit offsets at file position `table`, each counted
// from `base`; column x's codes run from its offset to the next column's,
// the last one's to `last_end`. A column that decodes to another length than
// the height writes "Warning: collumn length mismatch <file>" and is stored
// as decoded, zeros where nothing was decoded. A read that comes up short
// ends the decoding after the column it cut, so that what is said depends on
// the file alone. False after "Bad column table" when the table or a column
// lies outside the file or a column would end before it starts. Read faults
// are left for the caller's io_failed.
[[nodiscard]] bool read_coded_columns(RunContext& rt, File& f, Picture& picture, uint64_t base, uint64_t table,
                                      uint64_t last_end, ColumnCoding coding);

// Writes the picture as plain columns from the file's position, a band of
// columns at a time. Write faults are left for the caller's io_failed.
void write_plain_columns(File& f, const Picture& picture);

// Reads `width` plain columns of `height` bytes from the file's position.
// Read faults are left for the caller's io_failed.
void read_plain_columns(File& f, Picture& picture);

// Whether a picture of width x height fits what the file still holds from
// `position` on: plain columns need a byte a pixel; coded columns at least
// one code byte for every 127 pixels. Readers test it before they make room
// for the pixels, so that a small damaged file cannot claim a huge picture.
bool plain_columns_fit(File& f, uint64_t position, uint32_t width, uint32_t height);
bool coded_columns_fit(File& f, uint64_t position, uint32_t width, uint32_t height);

}  // namespace kit
