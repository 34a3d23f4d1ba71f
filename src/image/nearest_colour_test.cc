#include "image/nearest_colour.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "image/palette_convert.h"

namespace kit {
namespace {

// The indexes a conversion may choose, as the settings give them: from 0
// (from 1 or 32 when solid), 1..31 out without light colours, 24..31 out
// with them, and the background out when asked.
std::vector<uint8_t> allowed_for(bool solid, bool light, bool exclude, int background) {
  std::vector<uint8_t> out;
  for (int i = solid ? (light ? 1 : 32) : 0; i <= 255; ++i) {
    if (exclude && i == background) continue;
    if (light ? (i >= 24 && i <= 31) : (i >= 1 && i <= 31)) continue;
    out.push_back(uint8_t(i));
  }
  return out;
}

// The plain search: every allowed entry in turn, only a strictly nearer one
// replacing the best so far.
uint8_t plain_nearest(const Palette& palette, const std::vector<uint8_t>& allowed, int r, int g, int b) {
  int best = 1 << 30;
  uint8_t chosen = 0;
  for (uint8_t i : allowed) {
    const int d = std::abs(palette[i].red - r) + std::abs(palette[i].green - g) + std::abs(palette[i].blue - b);
    if (d < best) {
      best = d;
      chosen = i;
    }
  }
  return chosen;
}

Palette game_palette() {
  const std::string path = std::string(KIT_SOURCE_DIR) + "/samples/game.pal";
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.size(), 768u) << path;
  Palette p{};
  for (size_t i = 0; i < 256 && 3 * i + 2 < bytes.size(); ++i) {
    p[i] = {uint8_t(bytes[3 * i] * 4), uint8_t(bytes[3 * i + 1] * 4), uint8_t(bytes[3 * i + 2] * 4)};
  }
  return p;
}

struct NamedPalette {
  const char* name;
  Palette palette;
};

std::vector<NamedPalette> palettes() {
  std::mt19937 random(27);
  Palette scattered{};
  for (Rgb& c : scattered) c = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
  // 64 colours on a coarse lattice, each four times: many colours lie at the
  // same distance from several entries, and every entry has copies.
  Palette lattice{};
  for (size_t i = 0; i < 256; ++i)
    lattice[i] = {uint8_t(i % 4 * 85), uint8_t(i / 4 % 4 * 85), uint8_t(i / 16 % 4 * 85)};
  // Everything in one small corner but a few: far cells see many entries at
  // nearly the same distance.
  Palette huddled{};
  for (size_t i = 0; i < 256; ++i)
    huddled[i] = {uint8_t(100 + random() % 24), uint8_t(100 + random() % 24), uint8_t(i)};
  return {{"default", default_palette()},
          {"game", game_palette()},
          {"scattered", scattered},
          {"lattice", lattice},
          {"huddled", huddled}};
}

struct Variant {
  const char* name;
  bool solid, light, exclude;
  int background;
};

// Every kind of allowed set: the four combinations of solid and light colours
// (sprpack's PAL=0..3 among them), and a background kept out inside and at
// the ends of the scan and inside the part that is out anyway.
constexpr Variant kVariants[] = {
    {"PAL=1", false, false, false, 0},        {"PAL=0 (solid)", true, false, false, 0},
    {"PAL=3 (light)", false, true, false, 0}, {"PAL=2 (solid, light)", true, true, false, 0},
    {"/0=0", false, false, true, 0},          {"/L /0=255", false, true, true, 255},
    {"/S /0=100", true, false, true, 100},    {"/L /0=5", false, true, true, 5},
    {"/S /L /0=24", true, true, true, 24},    {"/S /L /0=1", true, true, true, 1},
};

// Millions of random colours in all (1 << 16 for each palette and allowed
// set), each answered as the plain search answers it.
TEST(NearestColour, AnswersAsThePlainSearchForRandomColours) {
  std::mt19937 random(1);
  for (const NamedPalette& p : palettes()) {
    for (const Variant& v : kVariants) {
      const std::vector<uint8_t> allowed = allowed_for(v.solid, v.light, v.exclude, v.background);
      NearestColour nearest(p.palette, allowed);
      int wrong = 0;
      for (int k = 0; k < (1 << 16); ++k) {
        const uint32_t c = random();
        const int r = int(c & 0xFF), g = int(c >> 8 & 0xFF), b = int(c >> 16 & 0xFF);
        const uint8_t want = plain_nearest(p.palette, allowed, r, g, b);
        const uint8_t got = nearest(uint8_t(r), uint8_t(g), uint8_t(b));
        if (got != want && ++wrong <= 5) {
          ADD_FAILURE() << p.name << ", " << v.name << ": colour " << r << "," << g << "," << b << " gave " << int(got)
                        << ", the plain search " << int(want);
        }
      }
      EXPECT_EQ(wrong, 0) << p.name << ", " << v.name;
    }
  }
}

// The edges of the cells, where one cell's list meets the next: every colour
// whose components are each the first or last of a cell of 8, against the
// palette with the most ties, and again with no room for lists of small
// cells (each then scans its larger cell's list).
TEST(NearestColour, AnswersAsThePlainSearchOnTheEdgesOfCells) {
  const Palette lattice = palettes()[3].palette;
  for (size_t pool_limit : {NearestColour::kPoolLimit, size_t(0)}) {
    for (const Variant& v : {kVariants[0], kVariants[8]}) {
      const std::vector<uint8_t> allowed = allowed_for(v.solid, v.light, v.exclude, v.background);
      NearestColour nearest(lattice, allowed, pool_limit);
      int wrong = 0;
      for (int r = 0; r < 256; r += r % 8 == 0 ? 7 : 1) {
        for (int g = 0; g < 256; g += g % 8 == 0 ? 7 : 1) {
          for (int b = 0; b < 256; b += b % 8 == 0 ? 7 : 1) {
            const uint8_t want = plain_nearest(lattice, allowed, r, g, b);
            const uint8_t got = nearest(uint8_t(r), uint8_t(g), uint8_t(b));
            if (got != want && ++wrong <= 5) {
              ADD_FAILURE() << v.name << ", pool " << pool_limit << ": colour " << r << "," << g << "," << b << " gave "
                            << int(got) << ", the plain search " << int(want);
            }
          }
        }
      }
      EXPECT_EQ(wrong, 0) << v.name << ", pool " << pool_limit;
    }
  }
}

TEST(NearestColour, NothingAllowedGivesIndexZero) {
  NearestColour nearest(default_palette(), {});
  EXPECT_EQ(nearest(255, 255, 255), 0);
  EXPECT_EQ(nearest(10, 20, 30), 0);
}

// The true-colour path of the conversion chooses as the indexed path does
// for the same colours under the same settings: its allowed set and search
// are the conversion's own.
TEST(NearestColour, TrueColourConversionChoosesAsTheIndexedOne) {
  std::mt19937 random(5);
  for (const Variant& v : kVariants) {
    ConversionSettings s;
    s.solid = v.solid;
    s.light_colours = v.light;
    s.exclude_background = v.exclude;
    s.background_colour = uint8_t(v.background);
    for (int round = 0; round < 4; ++round) {
      Picture indexed;
      indexed.resize(256, 1);
      Picture true_colour;
      true_colour.resize_true_colour(256, 1);
      for (size_t i = 0; i < 256; ++i) {
        const uint32_t c = random();
        indexed.palette[i] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
        indexed.pixels[i] = uint8_t(i);
        true_colour.rgba[4 * i] = uint8_t(c);
        true_colour.rgba[4 * i + 1] = uint8_t(c >> 8);
        true_colour.rgba[4 * i + 2] = uint8_t(c >> 16);
        true_colour.rgba[4 * i + 3] = 255;
      }
      StringConsole console;
      convert_to_palette(console, indexed, default_palette(), s);
      convert_to_palette(console, true_colour, default_palette(), s);
      ASSERT_FALSE(true_colour.true_colour);
      ASSERT_EQ(indexed.pixels.size(), 256u);
      EXPECT_EQ(true_colour.pixels, indexed.pixels) << v.name;
    }
  }
}

}  // namespace
}  // namespace kit
