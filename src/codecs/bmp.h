// Reading 256-colour BMP and PCX pictures into a Picture.
#pragma once

#include <cstdint>

#include "common/file.h"
#include "image/picture.h"

namespace kit {

// Reads the open file as PNG when it begins with the PNG signature, whatever
// its name; otherwise as PCX when its name ends in ".pcx" (any case) or when
// `force_pcx` is set, as BMP otherwise. A name ending in ".png" without the
// signature is refused ("Not a PNG"). A true-colour picture is kept for the
// palette step when `true_colour` is keep (the caller names a target
// palette), and refused otherwise. False after a message.
[[nodiscard]] bool load_picture(RunContext& rt, File& f, Picture& picture, bool force_pcx,
                                TrueColour true_colour = TrueColour::refuse);
// The same, with the caller choosing between PCX and BMP (the sprite
// makefile names the kind of each picture).
[[nodiscard]] bool read_picture(RunContext& rt, File& f, Picture& picture, bool pcx, TrueColour true_colour);
// Reads uncompressed BMPs of 1, 2, 4 and 8 bits and run-length coded ones
// (RLE8, RLE4) as palette pictures with their indexes unchanged, and 16, 24
// and 32-bit ones as true colour.
[[nodiscard]] bool read_bmp(RunContext& rt, File& f, Picture& picture, TrueColour true_colour = TrueColour::refuse);
[[nodiscard]] bool read_pcx(RunContext& rt, File& f, Picture& picture);

// The refusal of a true-colour picture when no target palette is given:
// "Error: Picture has no palette; give a palette file to convert it to file:
// NAME".
void report_no_palette(RunContext& rt, const File& f);

// The BMP headers, taken where the file says: the information header's own
// size decides where the colour table starts and how wide its entries are,
// the colour-count field how many entries it has, the pixel-offset field
// where the rows start. Shared by the reader and the palette extractor.
struct BmpHeader {
  uint32_t info_size = 0;  // 12 (OS/2 1.x), 16..64 (Windows 3.x, OS/2 2.x), 108, 124
  int64_t width = 0;       // as stored (OS/2 1.x: unsigned 16-bit)
  int64_t height = 0;      // as stored; negative means rows are stored top line first
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  uint32_t compression = 0;
  uint32_t file_size = 0;   // the file header's size field
  uint32_t image_size = 0;  // the size field of the pixel data (0: not given)
  int32_t density_x = 0;    // pixels per metre
  int32_t density_y = 0;
  uint32_t colours = 0;        // the colour-count field as stored
  uint32_t masks[4] = {};      // red, green, blue, alpha, when the header holds them
  uint64_t table_start = 0;    // file position of the colour table
  uint32_t entry_size = 4;     // 3 with an OS/2 1.x header
  uint32_t table_entries = 0;  // entries to take, at most 256
  uint64_t pixel_start = 0;    // file position of the first stored row
};

enum class BmpHeaderResult {
  ok,
  not_bmp,    // no "BM", or an information header size no writer uses
  truncated,  // the file ends inside the headers
};

// Reads both headers from the start of the file. Reports nothing.
[[nodiscard]] BmpHeaderResult read_bmp_header(File& f, BmpHeader& header);

// Fills `palette` from the colour table; entries the table does not have are
// black. False when the file ends inside the table. Reports nothing.
[[nodiscard]] bool read_bmp_colour_table(File& f, const BmpHeader& header, Palette& palette);

}  // namespace kit
