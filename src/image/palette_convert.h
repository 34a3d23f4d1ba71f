// Remapping a picture to a target palette: each source colour becomes the
// nearest allowed target colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/file.h"
#include "image/palette.h"
#include "image/picture.h"

namespace kit {

struct ConversionSettings {
  bool solid = false;               // index 0 is never chosen
  bool light_colours = false;       // indexes 1..23 may be chosen
  bool exclude_background = false;  // `background_colour` is never chosen
  uint8_t background_colour = 0;
};

// What a conversion did to colour 0, the see-through colour of transparent
// textures, frames and cells: see-through are the pixels that end up as
// colour 0 of the target palette, whatever the picture's colour 0 looked like.
struct SeeThrough {
  bool before = false;  // the indexed picture had pixels of colour 0
  bool after = false;   // the converted picture has pixels of colour 0
  uint8_t became = 0;   // the target colour the picture's colour 0 became
  // The picture had see-through pixels and has none left.
  bool lost() const { return before && !after; }
};

// Writes "Converting palette...", rewrites the pixels through the colour map
// and gives the picture the target palette. A true-colour picture becomes an
// indexed one: each pixel the nearest allowed target colour by the same rule,
// a fully transparent pixel colour 0.
SeeThrough convert_to_palette(Console& console, Picture& picture, const Palette& target,
                              const ConversionSettings& settings);

// The builder's palette step: loads the named palette into `target` and
// converts the picture to it. False (picture unchanged) when the load fails.
// `see_through`, when given, learns what became of colour 0.
[[nodiscard]] bool apply_palette_file(RunContext& rt, Picture& picture, std::string_view name,
                                      std::string_view default_ext, Palette& target, const ConversionSettings& settings,
                                      SeeThrough* see_through = nullptr);

// The words of the warning for a transparent output that a conversion left
// without see-through pixels, or empty when it has them (or never had).
std::string see_through_warning(const SeeThrough& see_through, std::string_view output);

}  // namespace kit
