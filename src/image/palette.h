// Colours and palettes as every tool holds them, and the built-in default
// palette.
#pragma once

#include <array>
#include <cstdint>

namespace kit {

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// 256 colours with 8-bit components.
using Palette = std::array<Rgb, 256>;

// The palette used when no palette file is given, the same in every tool.
const Palette& default_palette();

}  // namespace kit
