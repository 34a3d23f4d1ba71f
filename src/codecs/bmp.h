// BMP pictures: the probe, the reader (1, 2, 4 and 8 bits, run-length coded
// or not, and true colour), the reader of a BMP's colour table alone, and the
// writer (8 bits, uncompressed).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codec.h"
#include "common/file.h"
#include "image/picture.h"

namespace kit {

// True when the file begins with "BM". Leaves the position where it was.
[[nodiscard]] bool has_bmp_signature(File& f);

// Reads uncompressed BMPs of 1, 2, 4 and 8 bits and run-length coded ones
// (RLE8, RLE4) as palette pictures with their indexes unchanged, and 16, 24
// and 32-bit ones as true colour. False after a message.
[[nodiscard]] bool read_bmp(RunContext& rt, File& f, Picture& picture, TrueColour true_colour = TrueColour::refuse);

// The colour table of a palette BMP of 1, 2, 4 or 8 bits, coded or not, from
// where the headers say; entries the table does not have are black. The
// pixels are not read. Refusals are worded as the palette extractor's have
// always been: "NAME is not a BMP file", "NAME is not a 256 color BMP file",
// and for true colour report_no_palette's. False after a message.
[[nodiscard]] bool read_bmp_palette(RunContext& rt, File& f, Palette& palette);

// Writes the picture as an uncompressed 8-bit BMP into a file the caller
// created; false after "Write fault".
[[nodiscard]] bool write_bmp(RunContext& rt, File& f, const Picture& picture);

// The length of a stored row of `width` bytes: rounded up to a multiple of 4.
size_t bmp_row_stride(uint32_t width);

}  // namespace kit
