#include "image/palette_convert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "image/nearest_colour.h"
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
// colour (NearestColour gives the same answer as the plain scan, quickly),
// and a see-through pixel (alpha below half) colour 0 when colour 0 is a
// candidate. The indexes are written over the front of the colour bytes
// (pixel i's index goes where its colour began or before), and the store then
// becomes `pixels`. Returns whether some pixel was see-through.
//
// A large picture is cut into runs of pixels mapped side by side, one thread
// each (at least two runs, so that the cutting is the same on every machine,
// at most one a processor up to eight). Each run writes its indexes over the
// front of its own colours, and the runs are then moved together in order:
// run k's indexes go to where run k begins, which lies before its colours,
// after every earlier run's. The result is the same however it is cut.
constexpr size_t kLeastRun = size_t(1) << 15;  // pixels

bool map_true_colour(Picture& picture, const Palette& target, const ConversionSettings& settings) {
  const Candidates cand = candidates_for(settings);
  const bool zero_allowed = cand.count > 0 && cand.index[0] == 0;
  const std::span<const uint8_t> allowed(cand.index.data(), size_t(cand.count));
  const size_t n = std::min(picture.rgba.size() / 4, size_t(picture.width) * picture.height);
  uint8_t* p = picture.rgba.data();
  struct Run {
    size_t from = 0, to = 0;
    bool see_through = false;
    std::exception_ptr failed;
  };
  const auto map_run = [&](Run& run) {
    try {
      NearestColour nearest_colour(target, allowed);
      uint8_t* out = p + 4 * run.from;
      for (size_t i = run.from; i < run.to; ++i) {
        const uint8_t* c = p + 4 * i;
        if (see_through_alpha(c[3])) {
          run.see_through = true;
          if (zero_allowed) {
            out[i - run.from] = 0;
            continue;
          }
        }
        out[i - run.from] = nearest_colour(c[0], c[1], c[2]);
      }
    } catch (...) {
      run.failed = std::current_exception();
    }
  };
  size_t count = 1;
  if (n >= 2 * kLeastRun) {
    const size_t processors = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 8);
    count = std::min(processors, n / kLeastRun);
  }
  std::vector<Run> runs(count);
  for (size_t k = 0; k < count; ++k) {
    runs[k].from = n * k / count;
    runs[k].to = n * (k + 1) / count;
  }
  {
    std::vector<std::thread> helpers;
    for (size_t k = 1; k < count; ++k) helpers.emplace_back(map_run, std::ref(runs[k]));
    map_run(runs[0]);
    for (std::thread& t : helpers) t.join();
  }
  bool see_through = false;
  for (const Run& run : runs) {
    if (run.failed) std::rethrow_exception(run.failed);
    see_through = see_through || run.see_through;
  }
  for (size_t k = 1; k < count; ++k) std::memmove(p + runs[k].from, p + 4 * runs[k].from, runs[k].to - runs[k].from);
  picture.rgba.resize(n);
  picture.rgba.swap(picture.pixels);
  picture.rgba.clear();
  picture.true_colour = false;
  return see_through;
}

// The colour indexes the pixels use.
std::array<bool, 256> used_colours(const uint8_t* p, size_t n) {
  std::array<bool, 256> used{};
  size_t distinct = 0;
  for (size_t i = 0; i < n && distinct < 256; ++i) {
    if (!used[p[i]]) {
      used[p[i]] = true;
      ++distinct;
    }
  }
  return used;
}

// True when every colour the picture uses is the target's colour at the same
// index; a see-through colour only at index 0.
bool carries_target(const Picture& picture, const std::array<bool, 256>& used, const Palette& target) {
  for (size_t c = 0; c < 256; ++c) {
    if (!used[c]) continue;
    if (see_through_alpha(picture.entry_alpha[c]) ? c != 0 : picture.palette[c] != target[c]) return false;
  }
  return true;
}

}  // namespace

SeeThrough convert_to_palette(Console& console, Picture& picture, const Palette& target,
                              const ConversionSettings& settings) {
  console.write("Converting palette...");
  SeeThrough see_through;
  if (picture.true_colour) {
    see_through.cause = SeeThroughCause::pixel_alpha;
    see_through.before = map_true_colour(picture, target, settings);
    const size_t n = std::min(picture.pixels.size(), size_t(picture.width) * picture.height);
    see_through.after = n > 0 && std::memchr(picture.pixels.data(), 0, n) != nullptr;
    picture.palette = target;
    picture.entry_alpha = Picture::all_solid();
    console.line();
    return see_through;
  }
  // The rows lie end to end, so one pass over width x height bytes rewrites
  // the whole picture.
  size_t n = std::min(picture.pixels.size(), size_t(picture.width) * picture.height);
  uint8_t* p = picture.pixels.data();
  const std::array<bool, 256> used = used_colours(p, n);
  // The see-through colours the pixels use: the marked ones, or colour 0
  // when none is marked.
  std::array<bool, 256> clear{};
  for (size_t c = 0; c < 256; ++c) {
    if (used[c] && see_through_alpha(picture.entry_alpha[c])) {
      clear[c] = true;
      see_through.cause = SeeThroughCause::marked_colours;
    }
  }
  if (see_through.cause == SeeThroughCause::colour_0) clear[0] = used[0];
  std::array<uint8_t, 256> map{};
  const bool keep_indexes = carries_target(picture, used, target);
  if (keep_indexes) {
    for (size_t c = 0; c < 256; ++c) map[c] = uint8_t(c);
    // A solid picture (/S, PAL=0 or 2) still gets no see-through pixel:
    // its colour 0 takes the nearest colour it may.
    if (settings.solid) map[0] = nearest(candidates_for(settings), target, picture.palette[0]);
  } else {
    map = build_colour_map(picture.palette, target, settings);
    const Candidates cand = candidates_for(settings);
    if (cand.count > 0 && cand.index[0] == 0) {
      for (size_t c = 0; c < 256; ++c) {
        if (see_through_alpha(picture.entry_alpha[c])) map[c] = 0;
      }
    }
  }
  picture.palette = target;
  picture.entry_alpha = Picture::all_solid();
  for (size_t c = 0; c < 256; ++c) {
    if (!clear[c]) continue;
    if (!see_through.before) see_through.became = map[c];
    see_through.before = true;
  }
  if (!keep_indexes || (settings.solid && used[0])) {
    for (size_t i = 0; i < n; ++i) p[i] = map[p[i]];
  }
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
  const std::string start = "No see-through pixels in " + std::string(output) + ": ";
  const std::string end = ", and only colour 0 is see-through";
  const std::string became = " became colour " + std::to_string(see_through.became) + " of the palette";
  switch (see_through.cause) {
    case SeeThroughCause::marked_colours:
      return start + "the colour the picture marks as transparent" + became + end;
    case SeeThroughCause::pixel_alpha:
      return start + "the picture's transparent pixels took other colours of the palette" + end;
    case SeeThroughCause::colour_0:
      break;
  }
  return start + "the picture's colour 0" + became + end;
}

}  // namespace kit
