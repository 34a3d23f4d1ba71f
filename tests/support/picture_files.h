// Builders of BMP, PCX and PNG files for tests: from a Picture, in the
// layouts real programs write, and damaged on request; and a run in which a
// test reads and writes pictures as the programs do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codecs/picture_file.h"
#include "common/console.h"
#include "common/run_context.h"
#include "image/picture.h"
#include "support/memory_file_system.h"
#include "support/memory_run.h"

namespace kit::testing {

using Bytes = std::vector<uint8_t>;

// A picture with pixels and a palette that differ from place to place, the
// same for the same seed.
Picture sample_picture(uint16_t width, uint16_t height, uint32_t seed = 1);

struct BmpOptions {
  uint32_t info_size = 40;  // 12 (OS/2 1.x, 3-byte entries), 40, 108, 124, or any other
  uint32_t colours = 0;     // the colour-count field (not written with a 12-byte header)
  // Entries written to the table; by default `colours`, or 256 when it is 0.
  // Entries past 255 are filler.
  std::optional<uint32_t> table_entries{};
  bool top_down = false;  // negative height field, top row stored first
  uint32_t gap = 0;       // bytes between the table and the rows (pixel offset moves)
  uint16_t bit_count = 8;
  uint16_t planes = 1;
  uint32_t compression = 0;
  // Header fields written instead of the picture's size; the rows still hold
  // the picture.
  std::optional<int32_t> width_field{};
  std::optional<int32_t> height_field{};
  std::optional<uint32_t> pixel_offset_field{};
};

// The BMP file of the picture: rows bottom line first unless top-down, each
// padded to a multiple of 4 bytes.
Bytes make_bmp(const Picture& picture, const BmpOptions& options = {});

struct PcxOptions {
  uint8_t signature = 10;
  uint8_t version = 5;
  uint8_t bits_per_pixel = 8;
  uint8_t planes = 1;
  uint16_t xmin = 0, ymin = 0;
  std::optional<uint16_t> xmax{}, ymax{};    // default: from the picture's size
  std::optional<uint16_t> bytes_per_line{};  // default: the width rounded up to even
  uint8_t palette_marker = 12;               // 10: components written as 6-bit (divided by 4)
  // The run-coded data written as it is, instead of the coded picture.
  std::optional<Bytes> data{};
};

// The PCX file of the picture: lines top first, run-coded (runs of up to 63,
// bytes of 192 and more always as runs), padded with 0 to the bytes per line;
// then the palette marker and 768 palette bytes.
Bytes make_pcx(const Picture& picture, const PcxOptions& options = {});

// A PNG made by libspng from rows given top line first, packed as PNG stores
// them (for a palette picture, `palette` entries go into PLTE, and `alpha`,
// when given, into tRNS as the alpha of the first entries).
Bytes make_png(uint32_t width, uint32_t height, uint8_t colour_type, uint8_t bit_depth, const Bytes& rows,
               const std::vector<Rgb>& palette = {}, const Bytes& alpha = {});

// One run's console and in-memory files, for reading and writing pictures
// through the codecs.
struct PictureRun : MemoryRun {
  // The last load left a fault of its file uncollected, which would be
  // reported a second time by whoever asked the file next.
  bool fault_left = false;

  // Puts `data` under `name` and reads it with load_picture.
  bool load(const std::string& name, const Bytes& data, Picture& picture, bool force_pcx = false,
            TrueColour true_colour = TrueColour::refuse);
  // Writes the picture with save_picture into a new file, OUT.PIC, whose
  // bytes land in `bytes`.
  bool save(const Picture& picture, PictureKind kind, Bytes& bytes, bool saving_line = false);
};

// The bytes of a file on disk.
Bytes read_file(const std::string& path);

// 64-bit FNV-1a, as tests/corpus/pillow_expected.py computes it.
uint64_t fnv1a(const uint8_t* data, size_t n, uint64_t h = 0xCBF29CE484222325ull);

}  // namespace kit::testing
