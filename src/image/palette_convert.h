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

// Where a picture's see-through pixels came from: its colour 0 (a palette
// picture with no colours marked transparent), the colours it marks
// transparent (a PNG's tRNS chunk, a BMP colour table's alpha), or the alpha
// of its pixels (true colour).
enum class SeeThroughCause { colour_0, marked_colours, pixel_alpha };

// What a conversion did to the see-through pixels, those that are to be
// colour 0 of the target palette, the see-through colour of transparent
// textures, frames and cells.
struct SeeThrough {
  bool before = false;  // the picture had see-through pixels
  bool after = false;   // the converted picture has pixels of colour 0
  SeeThroughCause cause = SeeThroughCause::colour_0;
  uint8_t became = 0;  // the target colour the see-through colour became (not for pixel alpha)
  // The picture had see-through pixels and has none left.
  bool lost() const { return before && !after; }
};

// Writes "Converting palette...", rewrites the pixels and gives the picture
// the target palette.
//
// A palette picture that already carries the target palette, each colour it
// uses being the target's colour at the same index, keeps its indexes: a
// picture dumped with a palette comes back as it was, reserved and excluded
// indexes included, and an edited one changes only where it was edited. (A
// used colour marked see-through counts as carried only at index 0.) Only
// `solid` still holds: colour 0 then takes its nearest allowed colour.
// Otherwise each source colour becomes the nearest allowed target colour, and
// a colour marked see-through becomes colour 0 when colour 0 is allowed.
//
// A true-colour picture becomes an indexed one: each pixel the nearest
// allowed target colour by the same rule, a see-through pixel (alpha below
// half) colour 0 when colour 0 is allowed.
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
