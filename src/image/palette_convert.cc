#include "image/palette_convert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/palette_file.h"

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

// The nearest candidate to a colour, by the sum of the absolute differences
// of the 8-bit components. Only a strictly smaller distance replaces the best
// so far, so a tie goes to the lowest index.
uint8_t nearest(const Candidates& cand, const Palette& target, Rgb s) {
  unsigned best = 65535;
  uint8_t chosen = 0;
  for (int k = 0; k < cand.count; ++k) {
    const Rgb& t = target[cand.index[size_t(k)]];
    unsigned d = unsigned(std::abs(int(t.red) - int(s.red)) + std::abs(int(t.green) - int(s.green)) +
                          std::abs(int(t.blue) - int(s.blue)));
    if (d < best) {
      best = d;
      chosen = cand.index[size_t(k)];
      if (d == 0) break;  // nothing later can be strictly nearer
    }
  }
  return chosen;
}

// Entry c is the nearest candidate to colour c of `source`.
std::array<uint8_t, 256> build_colour_map(const Palette& source, const Palette& target,
                                          const ConversionSettings& settings) {
  Candidates cand = candidates_for(settings);
  std::array<uint8_t, 256> map{};
  for (size_t c = 0; c < 256; ++c) map[c] = nearest(cand, target, source[c]);
  return map;
}

// A true-colour picture: every pixel takes the nearest candidate to its own
// colour, and a fully transparent pixel takes colour 0, the transparent colour
// of the game's pictures. Nearest colours are remembered per distinct colour in
// a small direct-mapped cache (512 KB), so a picture of few colours costs one
// search per colour and a photograph stays bounded in memory. The indexes are
// written over the front of the colour bytes (pixel i's index goes where its
// colour began or before), and the store then becomes `pixels`.
void map_true_colour(Picture& picture, const Palette& target, const ConversionSettings& settings) {
  const Candidates cand = candidates_for(settings);
  struct Slot {
    uint32_t key = 0xFFFFFFFFu;  // red << 16 | green << 8 | blue; never a colour
    uint8_t index = 0;
  };
  constexpr unsigned kCacheBits = 16;
  std::vector<Slot> cache(size_t(1) << kCacheBits);
  const size_t n = std::min(picture.rgba.size() / 4, size_t(picture.width) * picture.height);
  uint8_t* p = picture.rgba.data();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* c = p + 4 * i;
    if (c[3] == 0) {
      p[i] = 0;
      continue;
    }
    const uint32_t key = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
    Slot& slot = cache[(key * 2654435761u) >> (32 - kCacheBits)];
    if (slot.key != key) {
      slot.key = key;
      slot.index = nearest(cand, target, Rgb{c[0], c[1], c[2]});
    }
    p[i] = slot.index;
  }
  picture.rgba.resize(n);
  picture.rgba.swap(picture.pixels);
  picture.rgba.clear();
  picture.true_colour = false;
}

}  // namespace

SeeThrough convert_to_palette(Console& console, Picture& picture, const Palette& target,
                              const ConversionSettings& settings) {
  console.write("Converting palette...");
  SeeThrough see_through;
  if (picture.true_colour) {
    // No colour indexes: fully transparent pixels become colour 0 by rule.
    map_true_colour(picture, target, settings);
    picture.palette = target;
    console.line();
    return see_through;
  }
  std::array<uint8_t, 256> map = build_colour_map(picture.palette, target, settings);
  picture.palette = target;
  // The rows lie end to end, so one pass over width x height bytes rewrites
  // the whole picture.
  size_t n = std::min(picture.pixels.size(), size_t(picture.width) * picture.height);
  uint8_t* p = picture.pixels.data();
  // A picture without pixels has no storage to scan (data() may be null).
  see_through.before = n > 0 && std::memchr(p, 0, n) != nullptr;
  see_through.became = map[0];
  for (size_t i = 0; i < n; ++i) p[i] = map[p[i]];
  see_through.after = n > 0 && std::memchr(p, 0, n) != nullptr;
  console.line();
  return see_through;
}

bool apply_palette_file(RunContext& rt, Picture& picture, std::string_view name, std::string_view default_ext,
                        Palette& target, const ConversionSettings& settings, SeeThrough* see_through) {
  // The builder needs every colour of its target: a partial ".plt" is refused.
  if (!load_palette(rt, name, default_ext, target, PltRange::full_required)) return false;
  const SeeThrough result = convert_to_palette(rt.console, picture, target, settings);
  if (see_through != nullptr) *see_through = result;
  return true;
}

std::string see_through_warning(const SeeThrough& see_through, std::string_view output) {
  if (!see_through.lost()) return {};
  return "No see-through pixels in " + std::string(output) + ": the picture's colour 0 became colour " +
         std::to_string(see_through.became) + " of the palette, and only colour 0 is see-through";
}

}  // namespace kit
