// PNG pictures through libspng: reading into a Picture and writing one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codec.h"
#include "common/file.h"
#include "image/picture.h"

namespace kit {

// True when the file begins with the eight bytes of the PNG signature.
// Leaves the position where it was.
[[nodiscard]] bool has_png_signature(File& f);

// Reads a PNG. Palette pictures of 1, 2, 4 and 8 bits keep their indexes and
// their palette (entries past the PLTE chunk are black; tRNS changes
// nothing). Greyscale pictures of 8 bits or fewer become palette pictures
// whose index is the grey level scaled to 8 bits, over a grey ramp. Every
// other kind (16-bit greyscale, grey with alpha, RGB, RGBA) is true colour:
// kept in `picture.rgba` when `true_colour` is keep, refused otherwise.
// False after a message.
[[nodiscard]] bool read_png(RunContext& rt, File& f, Picture& picture, TrueColour true_colour);

// The palette of a PNG as read_png would give it, without reading the pixels
// (the palette extractor). A true-colour PNG is refused. False after a
// message.
[[nodiscard]] bool read_png_palette(RunContext& rt, File& f, Palette& palette);

// The zlib level of the PNGs the kit writes, measured by BM_WritePng
// (bench/picture_write_bench.cc) on a 1024 x 1024 texture-like picture:
// level 1 writes 473 KB in about 40 ms, level 3 428 KB in about 100 ms,
// level 6 406 KB in about 400 ms, level 9 405 KB in about 420 ms (Pillow's
// default save of the same picture: 404 KB in 344 ms). Level 3 keeps files
// within 6% of Pillow's and writes them three times as fast; for a 64 x 64
// texture every level takes about 0.13 ms and sizes differ by 3%. Pictures
// in which deflate finds nothing to repeat (noise) or only runs (large areas
// of one colour) are written with zlib's run-length strategy instead, which
// write_png chooses by compressing a band of the picture both ways: on a
// 4096 x 4096 picture of noise that takes a third of the time at the same
// size, and one of a single colour gives 24 KB instead of 82 KB (Pillow: 26
// KB).
constexpr int kPngCompressionLevel = 3;

// Writes the picture as an 8-bit palette PNG with all 256 palette entries and
// unfiltered rows, so that reading it back gives the same pixels and palette.
// False after "Write fault" (or, for a picture without pixels, which PNG
// cannot hold, "Empty picture").
[[nodiscard]] bool write_png(RunContext& rt, File& f, const Picture& picture, int level = kPngCompressionLevel);

}  // namespace kit
