// The BM wall texture: a 32-byte header and the picture's columns, plain,
// run-coded or skip-coded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/file.h"
#include "image/picture.h"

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
[[nodiscard]] bool write_bm(RunContext& rt, const BmOptions& options, const Picture& picture, File& f);

// Writes the column data (and, coded, the column table) from the current end
// of the file, patching the data size 16 bytes before it when coded.
// Compression 1 run-codes, 2 skip-codes, anything else writes plain columns.
// Ends with the file-fault test: "Write fault" and false when any transfer
// since the last test failed.
[[nodiscard]] bool write_bm_columns(RunContext& rt, File& f, const Picture& picture, uint8_t compression);

// The header fields after the magic (file bytes 4..31), as read.
struct BmHeader {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t width2 = 0;   // in a multiple BM: kMultipleBmMark
  uint16_t height2 = 0;  // in a multiple BM: the number of members
  uint8_t transparency = 0;
  uint16_t compression = 0;
  uint32_t data_size = 0;

  static constexpr size_t kSize = kBmHeaderSize - kBmMagic.size();
  static BmHeader parse(const uint8_t* bytes);  // kSize bytes

  // A width of 1 marks a multiple BM. A texture one pixel wide has 1 in
  // both width fields and stays a single texture.
  bool is_multiple() const { return width == 1 && width2 != 1; }
  bool transparent() const { return transparency == kBmTransparent; }
};

// Fills the picture from the columns that begin at the file's current
// position: plain, or (not for a member, and by the low byte of the
// compression field) run-coded or skip-coded with the column table behind
// the data. False after a report: "Low memory", "Unknown compression
// method", "Bad column table", "Picture larger than its data" (the file
// cannot hold what the header claims) or "Read fault".
[[nodiscard]] bool read_bm_picture(RunContext& rt, File& f, const BmHeader& header, Picture& picture, bool is_member);

}  // namespace kit
