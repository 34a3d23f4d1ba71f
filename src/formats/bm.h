// The BM wall texture: a 32-byte header and the picture's columns, plain,
// run-coded or skip-coded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/files.h"
#include "picture/picture.h"

namespace kit {

struct BmOptions {
  uint8_t compression = 0;  // 0 none, 1 run coding, 2 skip coding
  bool transparent = false;

  // "2" wins over "1"; "T" makes the texture transparent.
  static BmOptions from_switches(std::string_view switches);
};

// "BM", a blank and 0x1E.
inline constexpr std::array<uint8_t, 4> kBmMagic = {0x42, 0x4D, 0x20, 0x1E};
inline constexpr size_t kBmHeaderSize = 32;
// The data size field, counted from the start of the file.
inline constexpr size_t kBmDataSizeOffset = 16;
inline constexpr uint8_t kBmTransparent = 0x3E;
inline constexpr uint8_t kBmOpaque = 0x36;
// The column table of a coded texture has room for this many columns; the
// limit is kept because its message is what users see.
inline constexpr size_t kBmMaxCodedWidth = 6000;

// The header's height exponent: significant bits of the height minus 1
// (64 gives 6, 1 gives 0, 0 gives 255).
uint8_t height_exponent(uint16_t height);

// The 32-byte header of a single texture, the data size set to width x height.
std::array<uint8_t, kBmHeaderSize> bm_header(const BmOptions& options, const Picture& picture);

// Writes "Writing <name>: ..." and a whole single BM texture. False after a
// report; the caller deletes the output.
[[nodiscard]] bool write_bm(Runtime& rt, const BmOptions& options, const Picture& picture, File& f);

// Writes the column data (and, coded, the column table) from the current end
// of the file, patching the data size 16 bytes before it when coded.
// Compression 1 run-codes, 2 skip-codes, anything else writes plain columns.
// Ends with the file-fault test: "Write fault" and false when any transfer
// since the last test failed.
[[nodiscard]] bool write_bm_columns(Runtime& rt, File& f, const Picture& picture, uint8_t compression);

}  // namespace kit
