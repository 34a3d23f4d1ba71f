// The two palette file kinds: ".pal" (768 bytes of 6-bit components, red,
// green, blue for each index) and ".plt" (first index, last index, 8-bit
// entries for first..last; as written, all 256 and a closing 0). Loading
// them, and writing them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/file.h"
#include "image/palette.h"

namespace kit {

// How a ".plt" file that does not describe all 256 colours is taken.
enum class PltRange {
  full_required,  // "Not full pallette" and failure (texpack, sprdump)
  partial_ok,     // a warning, and only the described entries change (texdump)
};

// Loads a palette file into `destination`, choosing the kind from the name's
// extension and the default extension (".pal" or ".plt", lower case). Files
// are opened with open_palette_input. False after any report (a ".pal" that is
// too short fails without one); a failed load leaves `destination` as it was.
[[nodiscard]] bool load_palette(RunContext& rt, std::string_view name, std::string_view default_ext,
                                Palette& destination, PltRange range);

// Reads a palette file opened under INDIR into `destination` (the sprite
// builder's palette statement): a ".plt" file (full range) by that
// extension, any other name as a ".pal" file. False on failure, with
// `destination` as it was.
[[nodiscard]] bool load_target_pal(RunContext& rt, std::string_view name, Palette& destination);

enum class PaletteFileKind { pal, plt };

// Writes the palette as a file of the kind into a file the caller created:
// ".pal" with every component divided by 4 (rounded down), ".plt" as the full
// range 0..255 with the components unchanged and a closing 0. A failed write
// is the file's fault, for the caller to report when it finishes the output.
void write_palette(File& f, const Palette& palette, PaletteFileKind kind);

}  // namespace kit
