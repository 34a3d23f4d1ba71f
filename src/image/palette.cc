#include "image/palette.h"

#include <cstddef>
#include <cstdint>

namespace kit {

namespace {

// ---------------------------------------------------------------- default palette

// One run of the default palette, in 6-bit VGA steps: the entries from `first`
// to `last` go evenly from colour `from` to colour `to`. A single entry has
// first == last.
struct Ramp {
  int first, last;
  int from[3];
  int to[3];
};

constexpr Ramp kRamps[] = {
    {0, 0, {0, 0, 0}, {0, 0, 0}},            // black
    {1, 1, {63, 63, 63}, {63, 63, 63}},      // white
    {2, 5, {52, 59, 63}, {21, 48, 63}},      // pale to deep sky blue
    {6, 9, {63, 0, 0}, {17, 0, 0}},          // red, bright to dark
    {10, 14, {0, 63, 0}, {0, 13, 0}},        // green, bright to dark
    {15, 18, {0, 22, 63}, {0, 1, 35}},       // blue, bright to dark
    {19, 23, {62, 56, 24}, {45, 11, 1}},     // yellow to deep orange
    {24, 31, {63, 0, 63}, {63, 0, 63}},      // magenta, never chosen by a conversion
    {32, 63, {58, 58, 58}, {7, 7, 7}},       // grey, light to dark
    {64, 79, {25, 27, 33}, {0, 0, 0}},       // blue-grey
    {80, 95, {63, 57, 44}, {9, 5, 0}},       // tan
    {96, 111, {56, 27, 3}, {14, 5, 0}},      // orange
    {112, 127, {32, 57, 25}, {8, 6, 2}},     // green
    {128, 143, {63, 53, 50}, {40, 17, 1}},   // flesh
    {144, 151, {37, 23, 0}, {18, 3, 0}},     // brown
    {152, 159, {0, 0, 63}, {0, 0, 19}},      // blue
    {160, 167, {63, 0, 0}, {14, 0, 0}},      // red
    {168, 175, {63, 32, 0}, {20, 6, 0}},     // orange
    {176, 191, {48, 28, 17}, {15, 8, 4}},    // brown
    {192, 207, {46, 58, 63}, {0, 32, 55}},   // sky blue
    {208, 237, {25, 27, 33}, {1, 1, 1}},     // blue-grey
    {238, 239, {0, 0, 0}, {0, 0, 0}},        // black
    {240, 253, {0, 0, 36}, {0, 0, 1}},       // dark blue
    {254, 254, {0, 0, 0}, {0, 0, 0}},        // black
    {255, 255, {63, 63, 63}, {63, 63, 63}},  // white
};

// Entry k of an n-step run from a to b is a + (b - a) * k / n, rounded to the
// nearest whole 6-bit step; an exact half is rounded away from `a`. Rounding
// the offset from the run's start (rather than the value itself) makes a run
// and its reverse mirror images of each other.
constexpr int ramp_step(int a, int b, int k, int n) {
  if (n == 0) return a;
  int num = (b - a) * k;
  int offset = num >= 0 ? (2 * num + n) / (2 * n) : -((-2 * num + n) / (2 * n));
  return a + offset;
}

constexpr Palette build_default_palette() {
  Palette p{};
  for (const Ramp& r : kRamps) {
    int n = r.last - r.first;
    for (int k = 0; k <= n; ++k) {
      Rgb& e = p[size_t(r.first + k)];
      e.red = uint8_t(4 * ramp_step(r.from[0], r.to[0], k, n));
      e.green = uint8_t(4 * ramp_step(r.from[1], r.to[1], k, n));
      e.blue = uint8_t(4 * ramp_step(r.from[2], r.to[2], k, n));
    }
  }
  return p;
}

// The runs follow one another and cover every index exactly once.
constexpr bool ramps_cover_all_indexes() {
  int next = 0;
  for (const Ramp& r : kRamps) {
    if (r.first != next || r.last < r.first) return false;
    for (int c = 0; c < 3; ++c) {
      if (r.from[c] < 0 || r.from[c] > 63 || r.to[c] < 0 || r.to[c] > 63) return false;
    }
    next = r.last + 1;
  }
  return next == 256;
}
static_assert(ramps_cover_all_indexes());

constexpr Palette kDefaultPalette = build_default_palette();

}  // namespace

const Palette& default_palette() { return kDefaultPalette; }

}  // namespace kit
