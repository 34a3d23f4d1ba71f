// The BM wall texture: a 32-byte header and the picture's columns, plain,
// run-coded or skip-coded.
#pragma once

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

inline constexpr uint8_t kBmTransparent = 0x3E;
inline constexpr uint8_t kBmOpaque = 0x36;

// The header's height exponent: significant bits of the height minus 1
// (64 gives 6, 1 gives 0, 0 gives 255).
uint8_t height_exponent(uint16_t height);

// Writes "Writing <name>: ..." and a whole single BM texture. False after a
// report; the caller deletes the output.
[[nodiscard]] bool write_bm(Runtime& rt, const BmOptions& options, const Picture& picture, File& f);

// Writes the column data (and, coded, the column table) from the current end
// of the file, patching the data size 16 bytes before it when coded.
[[nodiscard]] bool write_bm_columns(Runtime& rt, File& f, const Picture& picture, uint8_t compression);

}  // namespace kit
