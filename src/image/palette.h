// The two palette file kinds (".pal": 768 bytes of 6-bit components; ".plt":
// first index, last index, 8-bit entries) and the built-in default palette.
#pragma once

#include <string_view>

#include "common/file.h"
#include "image/picture.h"

namespace kit {

// The palette used when no palette file is given, the same in every tool.
const Palette& default_palette();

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

// Reads a ".pal" file opened under INDIR into `destination` (the sprite
// builder's palette statement), whatever the name's extension. False on
// failure, with `destination` as it was.
[[nodiscard]] bool load_target_pal(RunContext& rt, std::string_view name, Palette& destination);

}  // namespace kit
