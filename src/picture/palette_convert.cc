#include "picture/palette_convert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace kit {

namespace {

// The target indexes a source colour may be mapped to, in scan order. Index 0
// is out when `solid` is on; 1..31 are out unless `light_colours` is on, and
// then 24..31 still are; the background index is out when asked.
struct Candidates {
  std::array<uint8_t, 256> index{};
  int count = 0;
};

Candidates candidates_for(const ConversionSettings& s) {
  Candidates out;
  int start = s.solid ? (s.light_colours ? 1 : 32) : 0;
  for (int i = start; i <= 255; ++i) {
    if (s.exclude_background && i == s.background_colour) continue;
    bool reserved = s.light_colours ? (i >= 24 && i <= 31) : (i >= 1 && i <= 31);
    if (reserved) continue;
    out.index[size_t(out.count++)] = uint8_t(i);
  }
  return out;
}

// Entry c is the nearest candidate to colour c of `source`, by the sum of the
// absolute differences of the 8-bit components. Only a strictly smaller
// distance replaces the best so far, so a tie goes to the lowest index.
std::array<uint8_t, 256> build_colour_map(const Palette& source, const Palette& target,
                                          const ConversionSettings& settings) {
  Candidates cand = candidates_for(settings);
  std::array<uint8_t, 256> map{};
  for (size_t c = 0; c < 256; ++c) {
    const Rgb& s = source[c];
    unsigned best = 65535;
    for (int k = 0; k < cand.count; ++k) {
      const Rgb& t = target[cand.index[size_t(k)]];
      unsigned d = unsigned(std::abs(int(t.red) - int(s.red)) + std::abs(int(t.green) - int(s.green)) +
                            std::abs(int(t.blue) - int(s.blue)));
      if (d < best) {
        best = d;
        map[c] = cand.index[size_t(k)];
      }
    }
  }
  return map;
}

}  // namespace

void convert_to_palette(Console& console, Picture& picture, const Palette& target,
                        const ConversionSettings& settings) {
  console.write("Converting palette...");
  std::array<uint8_t, 256> map = build_colour_map(picture.palette, target, settings);
  picture.palette = target;
  // The rows lie end to end, so one pass over width x height bytes rewrites
  // the whole picture.
  size_t n = std::min(picture.pixels.size(), size_t(picture.width) * picture.height);
  uint8_t* p = picture.pixels.data();
  for (size_t i = 0; i < n; ++i) p[i] = map[p[i]];
  console.line();
}

bool apply_palette_file(Runtime& rt, Picture& picture, std::string_view name, std::string_view default_ext,
                        Palette& target, const ConversionSettings& settings) {
  // The builder needs every colour of its target: a partial ".plt" is refused.
  if (!load_palette(rt, name, default_ext, target, PltRange::full_required)) return false;
  convert_to_palette(rt.console, picture, target, settings);
  return true;
}

}  // namespace kit
