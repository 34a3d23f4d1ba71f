#include "image/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kit {
namespace {

TEST(DefaultPalette, FixedEntriesAndRamps) {
  const Palette& p = default_palette();
  for (size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(p[i].red % 4 + p[i].green % 4 + p[i].blue % 4, 0) << "entry " << i << " is not a 6-bit value";
  }
  // Entries fixed by the table, in 6-bit steps.
  struct Case {
    int index;
    int r, g, b;
  } cases[] = {
      {0, 0, 0, 0},
      {1, 63, 63, 63},
      {2, 52, 59, 63},
      {5, 21, 48, 63},
      {9, 17, 0, 0},
      {14, 0, 13, 0},
      {18, 0, 1, 35},
      {19, 62, 56, 24},
      {23, 45, 11, 1},
      {24, 63, 0, 63},
      {27, 63, 0, 63},
      {31, 63, 0, 63},
      {32, 58, 58, 58},
      {63, 7, 7, 7},
      {64, 25, 27, 33},
      {79, 0, 0, 0},
      {80, 63, 57, 44},
      {95, 9, 5, 0},
      {143, 40, 17, 1},
      {144, 37, 23, 0},
      {151, 18, 3, 0},
      {192, 46, 58, 63},
      {207, 0, 32, 55},
      {208, 25, 27, 33},
      {237, 1, 1, 1},
      {238, 0, 0, 0},
      {239, 0, 0, 0},
      {240, 0, 0, 36},
      {253, 0, 0, 1},
      {254, 0, 0, 0},
      {255, 63, 63, 63},
      // Inner entries: the even progression rounded to the nearest step, an
      // exact half away from the ramp's start (63 -> 13 in four steps passes
      // 50.5, which becomes 50).
      {11, 0, 50, 0},
      {48, 32, 32, 32},
  };
  for (const Case& c : cases) {
    Rgb want{uint8_t(4 * c.r), uint8_t(4 * c.g), uint8_t(4 * c.b)};
    EXPECT_EQ(p[size_t(c.index)], want) << "entry " << c.index;
  }
  // Inside each ramp the components move one way only, by even steps.
  const int ramps[][2] = {{2, 5},     {6, 9},     {10, 14},   {15, 18},   {19, 23},   {32, 63},   {64, 79},
                          {80, 95},   {96, 111},  {112, 127}, {128, 143}, {144, 151}, {152, 159}, {160, 167},
                          {168, 175}, {176, 191}, {192, 207}, {208, 237}, {240, 253}};
  for (const auto& r : ramps) {
    for (int i = r[0] + 1; i < r[1]; ++i) {
      auto component = [&](int k, int which) {
        const Rgb& e = p[size_t(k)];
        return which == 0 ? e.red : which == 1 ? e.green : e.blue;
      };
      for (int w = 0; w < 3; ++w) {
        int a = component(r[0], w), b = component(r[1], w), v = component(i, w);
        EXPECT_TRUE((v - a) * (b - v) >= 0) << "entry " << i << " leaves its ramp";
        // At most half a step (2 in stored units) from the straight line.
        double exact = a + double(b - a) * (i - r[0]) / (r[1] - r[0]);
        EXPECT_LE(std::abs(v - exact), 2.0) << "entry " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kit
