#include "image/palette_convert.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/memory_run.h"

namespace kit {
namespace {

using Fixture = testing::MemoryRun;

const Rgb kFar{100, 100, 100};

// A target whose every entry is far from the colours under test, with some
// entries set to chosen colours.
Palette target_with(std::initializer_list<std::pair<int, Rgb>> entries) {
  Palette p;
  p.fill(kFar);
  for (const auto& [i, c] : entries) p[size_t(i)] = c;
  return p;
}

// The index that `colour` is mapped to: a one-pixel picture of colour 7.
int mapped_index(Rgb colour, const Palette& target, const ConversionSettings& s) {
  StringConsole console;
  Picture pic;
  pic.resize(1, 1);
  pic.palette[7] = colour;
  pic.pixels[0] = 7;
  convert_to_palette(console, pic, target, s);
  return pic.pixels[0];
}

ConversionSettings settings(bool solid, bool light, bool exclude = false, uint8_t background = 0) {
  ConversionSettings s;
  s.solid = solid;
  s.light_colours = light;
  s.exclude_background = exclude;
  s.background_colour = background;
  return s;
}

TEST(ConvertToPalette, ChoosesTheNearestAllowedIndex) {
  const Rgb white{252, 252, 252}, black{0, 0, 0}, red{200, 0, 0};
  struct Case {
    const char* what;
    Palette target;
    ConversionSettings s;
    Rgb colour;
    int want;
  } cases[] = {
      // Against the default palette.
      {"white, light colours off", default_palette(), settings(false, false), white, 255},
      {"white, light colours on: the earlier exact match", default_palette(), settings(false, true), white, 1},
      {"black, not solid", default_palette(), settings(false, false), black, 0},
      {"black, solid: first black from 32", default_palette(), settings(true, false), black, 79},
      {"black, solid, light colours", default_palette(), settings(true, true), black, 79},
      // Ties go to the lowest index in scan order.
      {"tie", target_with({{40, red}, {50, red}}), settings(false, false), red, 40},
      {"tie at equal distance", target_with({{60, {210, 0, 0}}, {50, {190, 0, 0}}}), settings(false, false), red, 50},
      {"light colour wins a tie", target_with({{5, red}, {40, red}}), settings(false, true), red, 5},
      {"light colours off skip 1..31", target_with({{5, red}, {40, red}}), settings(false, false), red, 40},
      {"nearest by summed differences", target_with({{33, {200, 30, 0}}, {34, {180, 10, 10}}}), settings(false, false),
       red, 33},
      {"no weighting of the components", target_with({{33, {200, 20, 0}}, {34, {170, 0, 0}}}), settings(false, false),
       red, 33},
      {"summed, not squared, differences", target_with({{33, {190, 10, 0}}, {34, {185, 0, 0}}}), settings(false, false),
       red, 34},
      // 24..31 are never chosen.
      {"24..31 exact, light off", target_with({{24, red}, {31, red}}), settings(false, false), red, 0},
      {"24..31 exact, light on", target_with({{24, red}, {31, red}}), settings(false, true), red, 0},
      {"24..31 exact, solid light on", target_with({{24, red}, {31, red}}), settings(true, true), red, 1},
      {"24..31 exact, solid", target_with({{24, red}, {31, red}}), settings(true, false), red, 32},
      // Index 0.
      {"solid keeps 0 out", target_with({{0, red}, {100, {190, 0, 0}}}), settings(true, false), red, 100},
      {"0 is a candidate", target_with({{0, red}, {100, red}}), settings(false, false), red, 0},
      // The background colour.
      {"background 0 out even when not solid", target_with({{0, black}, {90, {4, 0, 0}}}),
       settings(false, false, true, 0), black, 90},
      {"background 40 out", target_with({{40, red}, {41, {199, 0, 0}}}), settings(false, false, true, 40), red, 41},
      {"background setting off", target_with({{40, red}, {41, red}}), settings(false, false, false, 40), red, 40},
      {"background 255 out, scan ends", target_with({{255, red}, {254, {150, 0, 0}}}),
       settings(false, false, true, 255), red, 254},
      {"background 5 with light colours", target_with({{5, red}, {6, red}}), settings(false, true, true, 5), red, 6},
      {"background inside 1..31 changes nothing", target_with({{10, red}, {32, red}}), settings(false, false, true, 10),
       red, 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapped_index(c.colour, c.target, c.s), c.want) << c.what;
  }
}

TEST(ConvertToPalette, NeverChoosesAReservedIndex) {
  // Every source colour, against a target whose reserved entries (and index
  // 0 and the background where they are out) are the exact matches.
  for (int mode = 0; mode < 8; ++mode) {
    ConversionSettings s = settings((mode & 1) != 0, (mode & 2) != 0, (mode & 4) != 0, 0);
    // Pixel c has the target's colour c, kept under another index so that
    // the picture does not already carry the target.
    Picture pic;
    pic.resize(256, 1);
    Palette target;
    for (int i = 0; i < 256; ++i) target[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    for (int c = 0; c < 256; ++c) {
      pic.pixels[size_t(c)] = uint8_t(255 - c);
      pic.palette[size_t(255 - c)] = target[size_t(c)];
    }
    StringConsole console;
    convert_to_palette(console, pic, target, s);
    for (int c = 0; c < 256; ++c) {
      int m = pic.pixels[size_t(c)];
      EXPECT_FALSE(m >= 24 && m <= 31) << "mode " << mode << " colour " << c;
      if (!s.light_colours) {
        EXPECT_FALSE(m >= 1 && m <= 31) << "mode " << mode;
      }
      if (s.solid || s.exclude_background) {
        EXPECT_NE(m, 0) << "mode " << mode;
      }
      // Every allowed exact match is kept.
      bool allowed = !(c >= 24 && c <= 31) && (s.light_colours || c == 0 || c > 31) &&
                     !(c == 0 && (s.solid || s.exclude_background));
      if (allowed) {
        EXPECT_EQ(m, c) << "mode " << mode;
      }
    }
  }
}

TEST(ConvertToPalette, RewritesEveryPixelAndTakesTheTarget) {
  struct Case {
    uint16_t width, height;
  } cases[] = {{3, 2}, {1, 1}, {0, 5}, {5, 0}, {0, 0}, {257, 3}};
  for (const Case& c : cases) {
    Picture pic;
    pic.resize(c.width, c.height);
    // Source colour k is the exact colour of target index 255 - k.
    Palette target;
    for (int k = 0; k < 256; ++k) {
      pic.palette[size_t(k)] = {uint8_t(k), uint8_t(k), uint8_t(k)};
      target[size_t(255 - k)] = pic.palette[size_t(k)];
    }
    for (size_t i = 0; i < pic.pixels.size(); ++i) pic.pixels[i] = uint8_t(i * 37 + 100);
    const std::vector<uint8_t> before(pic.pixels.begin(), pic.pixels.end());
    StringConsole console;
    convert_to_palette(console, pic, target, settings(false, true));
    EXPECT_EQ(console.text(), "Converting palette...\n");
    EXPECT_EQ(pic.palette, target);
    ASSERT_EQ(pic.pixels.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
      int src = before[i];
      // 24..31 are out: their colours go to the nearest allowed grey.
      int want = 255 - src;
      if (want >= 24 && want <= 31) want = want <= 27 ? 23 : 32;
      ASSERT_EQ(pic.pixels[i], want) << c.width << "x" << c.height << " pixel " << i;
    }
  }
}

TEST(ApplyPaletteFile, LoadsThenConverts) {
  std::vector<uint8_t> pal(768, 0);
  for (int i = 0; i < 256; ++i) pal[size_t(3 * i)] = uint8_t(i % 64);  // reds in 6-bit steps
  std::vector<uint8_t> partial = {16, 31};
  partial.resize(2 + 48, 0);
  struct Case {
    const char* what;
    const char* name;
    const char* default_ext;
    const char* message;  // empty when the conversion is made
  } cases[] = {
      {"pal", "GAME", ".pal", "Converting palette...\n"},
      {"missing", "NONE", ".pal", "Error opening file NONE.pal"},
      {"short pal", "SHORT", ".pal", "Error: Read fault file: SHORT.pal\n"},
      {"partial plt refused", "PART", ".plt", "Error: Not full pallette file: PART.plt\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.fs.put("GAME.PAL", pal);
    f.fs.put("SHORT.PAL", std::vector<uint8_t>(pal.begin(), pal.end() - 1));
    f.fs.put("PART.PLT", partial);
    Picture pic;
    pic.resize(2, 2);
    pic.palette[9] = {40, 0, 0};  // 6-bit 10: first at index 10
    pic.pixels = {9, 9, 9, 9};
    const Picture before = pic;
    Palette target = default_palette();
    bool ok = apply_palette_file(f.rt, pic, c.name, c.default_ext, target, settings(false, false));
    bool converts = std::string(c.message) == "Converting palette...\n";
    EXPECT_EQ(ok, converts) << c.what;
    EXPECT_EQ(f.console.text(), c.message) << c.what;
    if (converts) {
      EXPECT_EQ(target[10], (Rgb{40, 0, 0})) << c.what;
      EXPECT_EQ(pic.palette, target) << c.what;
      EXPECT_EQ(pic.pixels, (std::vector<uint8_t>{74, 74, 74, 74})) << c.what << ": 10 is reserved, 74 is next";
    } else {
      EXPECT_EQ(pic.palette, before.palette) << c.what;
      EXPECT_EQ(pic.pixels, before.pixels) << c.what;
      EXPECT_EQ(target, default_palette()) << c.what << ": the target is only replaced whole";
    }
  }
}

}  // namespace
}  // namespace kit

namespace kit {
namespace {

// A true-colour picture takes, pixel by pixel, what an indexed picture of the
// same colours takes under every setting, pixels below half alpha colour 0
// unless colour 0 is kept out;
// more distinct colours than the nearest-colour cache holds change nothing.
TEST(ConvertTrueColour, SameRuleAsPaletteColoursAndSeeThroughToZero) {
  Palette target;
  uint32_t state = 99;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return uint8_t(state >> 24);
  };
  for (Rgb& c : target) c = Rgb{next(), next(), next()};
  target[40] = target[3];  // a tie between a reserved and a free index
  const ConversionSettings cases[] = {settings(false, false),          settings(true, false),
                                      settings(false, true),           settings(true, true),
                                      settings(false, false, true, 0), settings(false, true, true, 255)};
  for (const ConversionSettings& s : cases) {
    // 300 x 300 pixels of 90,000 colours, each checked against the one-pixel
    // indexed conversion.
    Picture pic;
    pic.resize_true_colour(300, 300);
    std::vector<Rgb> colours(size_t(300) * 300);
    for (size_t i = 0; i < colours.size(); ++i) {
      colours[i] = Rgb{next(), next(), next()};
      if (i % 7 == 0) colours[i] = target[i % 256];  // exact matches too
      const uint8_t alpha = i % 11 == 0 ? 0 : i % 13 == 0 ? 127 : i % 17 == 0 ? 128 : 255;
      uint8_t* p = pic.rgba.data() + 4 * i;
      p[0] = colours[i].red, p[1] = colours[i].green, p[2] = colours[i].blue, p[3] = alpha;
    }
    StringConsole console;
    convert_to_palette(console, pic, target, s);
    EXPECT_EQ(console.text(), "Converting palette...\n");
    console.clear();
    ASSERT_FALSE(pic.true_colour);
    ASSERT_EQ(pic.pixels.size(), colours.size());
    EXPECT_EQ(pic.palette, target);
    // The indexed conversion of the same colours, 256 at a time.
    for (size_t first = 0; first < colours.size(); first += 256) {
      Picture indexed;
      indexed.resize(256, 1);
      for (size_t k = 0; k < 256; ++k) {
        indexed.palette[k] = colours[std::min(first + k, colours.size() - 1)];
        indexed.pixels[k] = uint8_t(k);
      }
      convert_to_palette(console, indexed, target, s);
      for (size_t i = first; i < std::min(first + 256, colours.size()); ++i) {
        // Below half alpha: see-through, colour 0 where colour 0 may be
        // chosen; otherwise the colour's own.
        const bool see_through = i % 11 == 0 || i % 13 == 0;
        const bool zero_allowed = !s.solid && !(s.exclude_background && s.background_colour == 0);
        const int want = see_through && zero_allowed ? 0 : indexed.pixels[i - first];
        ASSERT_EQ(pic.pixels[i], want) << "pixel " << i << " solid " << s.solid << " light " << s.light_colours;
      }
    }
  }
}

// A picture that already carries the target palette (every colour it uses is
// the target's colour at that index) keeps its indexes under every setting:
// reserved ones, colour 0 and the background included; only /S still keeps
// colour 0 out. One used colour off
// the target, or marked see-through away from 0, and the nearest-colour rule
// applies to all of them.
TEST(ConvertToPalette, KeepsTheIndexesOfAPictureThatCarriesTheTarget) {
  const Palette target = default_palette();
  const std::vector<uint8_t> pixels = {0, 1, 5, 23, 24, 31, 32, 79, 200, 255};
  struct Case {
    const char* what;
    int changed_entry;   // -1: none; else this entry's colour differs from the target's
    int unused_changed;  // -1: none; else an entry no pixel uses differs
    int marked;          // -1: none; else this entry is marked see-through
    bool kept;
  } cases[] = {
      {"carries the target", -1, -1, -1, true},
      {"an unused colour differs", -1, 100, -1, true},
      {"colour 0 marked see-through", -1, -1, 0, true},
      {"a used colour differs", 200, -1, -1, false},
      {"a used colour 5 marked see-through", -1, -1, 5, false},
  };
  const ConversionSettings all[] = {settings(false, false), settings(true, false), settings(false, true),
                                    settings(true, true), settings(false, false, true, 0)};
  for (const Case& c : cases) {
    for (const ConversionSettings& s : all) {
      Picture pic;
      pic.resize(uint16_t(pixels.size()), 1);
      pic.pixels.assign(pixels.begin(), pixels.end());
      pic.palette = target;
      if (c.changed_entry >= 0) pic.palette[size_t(c.changed_entry)] = Rgb{1, 2, 3};
      if (c.unused_changed >= 0) pic.palette[size_t(c.unused_changed)] = Rgb{1, 2, 3};
      if (c.marked >= 0) pic.entry_alpha[size_t(c.marked)] = 0;
      StringConsole console;
      convert_to_palette(console, pic, target, s);
      EXPECT_EQ(console.text(), "Converting palette...\n") << c.what;
      EXPECT_EQ(pic.palette, target);
      EXPECT_EQ(pic.entry_alpha, Picture::all_solid());
      // A solid picture still gets no colour 0: the first black from 32.
      std::vector<uint8_t> kept = pixels;
      if (s.solid) kept[0] = 79;
      EXPECT_EQ(pic.pixels == kept, c.kept) << c.what << " solid " << s.solid << " light " << s.light_colours;
      if (!c.kept) {
        // The rule of every other picture: 24..31 never chosen.
        for (uint8_t p : pic.pixels) EXPECT_FALSE(p >= 24 && p <= 31) << c.what;
      }
    }
  }
}

// A colour the picture marks see-through (tRNS, a colour table's alpha)
// becomes colour 0 unless colour 0 is kept out; then it takes its nearest
// colour, and the warning names the marked colour as the cause.
TEST(ConvertToPalette, ColoursMarkedSeeThroughBecomeColourZero) {
  const Rgb magenta{252, 0, 252}, grey{90, 10, 10};
  const Palette target = target_with({{0, Rgb{0, 0, 0}}, {224, magenta}, {40, grey}});
  struct Case {
    const char* what;
    ConversionSettings s;
    uint8_t alpha;  // of entry 3, the magenta one
    std::vector<uint8_t> want;
    const char* warning;
  } cases[] = {
      {"alpha 0", settings(false, false), 0, {0, 40, 0}, ""},
      {"alpha 127: below half", settings(false, false), 127, {0, 40, 0}, ""},
      {"alpha 128: solid", settings(false, false), 128, {224, 40, 224}, ""},
      {"solid: nearest",
       settings(true, false),
       0,
       {224, 40, 224},
       "No see-through pixels in OUT: the colour the picture marks as transparent became colour 224 of the palette, "
       "and only colour 0 is see-through"},
      {"background 0 kept out: nearest",
       settings(false, false, true, 0),
       0,
       {224, 40, 224},
       "No see-through pixels in OUT: the colour the picture marks as transparent became colour 224 of the palette, "
       "and only colour 0 is see-through"},
      {"background 9 kept out", settings(false, false, true, 9), 0, {0, 40, 0}, ""},
  };
  for (const Case& c : cases) {
    Picture pic;
    pic.resize(3, 1);
    pic.palette[3] = magenta;
    pic.palette[4] = grey;
    pic.pixels = {3, 4, 3};
    pic.entry_alpha[3] = c.alpha;
    StringConsole console;
    const SeeThrough see_through = convert_to_palette(console, pic, target, c.s);
    EXPECT_EQ(pic.pixels, c.want) << c.what;
    EXPECT_EQ(see_through_warning(see_through, "OUT"), c.warning) << c.what;
  }
}

// The warning for a transparent output left without see-through pixels names
// where its see-through pixels came from.
TEST(ConvertToPalette, TheSeeThroughWarningNamesTheCause) {
  const Palette target = target_with({{0, Rgb{0, 0, 0}}, {50, Rgb{252, 0, 252}}});
  // The picture's colour 0 is magenta: it becomes 50.
  Picture indexed;
  indexed.resize(2, 1);
  indexed.palette[0] = Rgb{252, 0, 252};
  indexed.pixels = {0, 0};
  StringConsole console;
  EXPECT_EQ(see_through_warning(convert_to_palette(console, indexed, target, settings(false, false)), "OUT.BM"),
            "No see-through pixels in OUT.BM: the picture's colour 0 became colour 50 of the palette, and only colour "
            "0 is see-through");
  // Transparent pixels of a true-colour picture where colour 0 is kept out.
  Picture rgba;
  rgba.resize_true_colour(2, 1);
  rgba.rgba = {252, 0, 252, 0, 252, 0, 252, 255};
  EXPECT_EQ(
      see_through_warning(convert_to_palette(console, rgba, target, settings(false, false, true, 0)), "OUT.BM"),
      "No see-through pixels in OUT.BM: the picture's transparent pixels took other colours of the palette, and only "
      "colour 0 is see-through");
  // Nothing lost, nothing said.
  rgba.resize_true_colour(2, 1);
  rgba.rgba = {252, 0, 252, 0, 252, 0, 252, 255};
  EXPECT_EQ(see_through_warning(convert_to_palette(console, rgba, target, settings(false, false)), "OUT.BM"), "");
  EXPECT_EQ(rgba.pixels, (std::vector<uint8_t>{0, 50}));
}

}  // namespace
}  // namespace kit
