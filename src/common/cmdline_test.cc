#include "common/cmdline.h"

#include <gtest/gtest.h>

#include "common/console.h"

namespace kit {
namespace {

CommandRecord split(std::string line, bool minus = true) {
  CommandRecord r;
  split_line(line, r, minus);
  return r;
}

TEST(SplitLine, SwitchesAndFields) {
  struct Case {
    const char* line;
    const char* switches;
    std::vector<std::string> fields;
  } cases[] = {
      {"/b/m file.bmp", "BM", {"FILE.BMP"}},
      {"PIC.BMP/X", "X", {"PIC.BMP"}},
      {"a b c d e", "", {"A", "B", "C", "D"}},  // the fifth is dropped
      {"  wall.bmp\t-t  # comment /x", "T", {"WALL.BMP"}},
      {"x.bmp -5", "5", {"X.BMP"}},
      {"", "", {}},
      {"#only a comment", "", {}},
  };
  for (const Case& c : cases) {
    CommandRecord r = split(c.line);
    EXPECT_EQ(r.switches, c.switches) << c.line;
    for (size_t i = 0; i < kMaxFields; ++i) {
      EXPECT_EQ(r.fields[i], i < c.fields.size() ? c.fields[i] : "") << c.line << " field " << i;
    }
  }
}

TEST(SplitLine, MinusIsAFieldWhenMinusSwitchesAreOff) {
  CommandRecord r = split("ANIMATED -3 /t", false);
  EXPECT_EQ(r.switches, "T");
  EXPECT_EQ(r.fields[1], "-3");
}

TEST(SplitLine, TwentyFirstSwitchReplacesTheTwentieth) {
  std::string line;
  for (char c = 'A'; c <= 'V'; ++c) line += std::string("/") + c;  // 22 switches
  CommandRecord r = split(line);
  EXPECT_EQ(r.switches, "ABCDEFGHIJKLMNOPQRSV");
}

TEST(ReadNumber, AcceptsAndRefuses) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"12", 12},
      {"  -7", -7},
      {"+3", 3},
      {"$ff", 255},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"$123456789", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"\t5", std::nullopt},
      {"5x", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_number(c.text), c.value) << c.text;
}

TEST(CommandTail, SlashesBecomeSeparatorsUnlessTheyStartSwitches) {
  struct Case {
    std::vector<std::string> args;
    const char* tail;
  } cases[] = {
      {{"/t", "art/wall.bmp", "out/wall.bm"}, "/t art\\wall.bmp out\\wall.bm"},
      {{"PIC.BMP/X"}, "PIC.BMP/X"},
      {{"/b/m", "x.txt"}, "/b/m x.txt"},
      {{"/0=12", "a.bmp"}, "/0=12 a.bmp"},
      {{"/home/me/x.bmp"}, "\\home\\me\\x.bmp"},
      {{"dir/x.bmp/t"}, "dir\\x.bmp/t"},
      {{"-t", "a/b/c.bmp"}, "-t a\\b\\c.bmp"},
      {{"-weird/name"}, "-weird/name"},
      // After a piece of a path only the program's own letters are switches.
      {{"/b", "/data/art/a.bmp", "/data/out/q"}, "/b \\data\\art\\a.bmp \\data\\out\\q"},
      {{"/data/out/t"}, "\\data\\out/t"},
      {{"wall.bmp/t/q"}, "wall.bmp\\t\\q"},
      {{"/t/q"}, "/t/q"},
      {{"art/a/0=5"}, "art\\a/0=5"},
      // A name of an existing file or directory is a path, whatever its pieces.
      {{"/t", "out/t"}, "/t out\\t"},
      {{"/b/m", "x"}, "/b/m x"},
  };
  auto names_a_file = [](std::string_view arg) { return arg == "out/t" || arg == "/b/m"; };
  for (const Case& c : cases) EXPECT_EQ(form_command_tail(c.args, "BTMX0", names_a_file), c.tail) << c.args[0];
}

// A name is what the system passed as one argument: blanks in it never split
// it, and the switches typed after it in the same argument stay switches.
TEST(CommandTail, AnArgumentWithBlanksStaysOneName) {
  struct Case {
    std::vector<std::string> args;
    const char* switches;
    std::vector<std::string> fields;
  } cases[] = {
      {{"/t/2", "sprite.bmp", "My Grate.bm", "game.pal"}, "T2", {"SPRITE.BMP", "MY GRATE.BM", "GAME.PAL"}},
      {{"Z:\\mods\\My Mods\\brick.bmp"}, "", {"Z:\\MODS\\MY MODS\\BRICK.BMP"}},
      {{"/m", "my make.txt"}, "M", {"MY MAKE.TXT"}},
      {{"art dir/wall.bmp/t", "out"}, "T", {"ART DIR\\WALL.BMP", "OUT"}},
      {{"a\tb.bmp"}, "", {"A\tB.BMP"}},
      {{"odd # name.bmp", "x.bm"}, "", {"ODD # NAME.BMP", "X.BM"}},
      // Without blanks, "#" still ends the line.
      {{"a.bmp", "#", "b.bm"}, "", {"A.BMP"}},
  };
  for (const Case& c : cases) {
    std::string tail = form_command_tail(c.args, "TM2", nullptr);
    CommandRecord r;
    split_line(tail, r, true);
    EXPECT_EQ(r.switches, c.switches) << c.args[0];
    for (size_t i = 0; i < kMaxFields; ++i) {
      EXPECT_EQ(r.fields[i], i < c.fields.size() ? c.fields[i] : "") << c.args[0] << " field " << i;
    }
  }
}

// In a makefile a name with blanks is written between double quotes; lines
// without quotes split as before.
TEST(SplitLine, QuotedNamesKeepTheirBlanks) {
  struct Case {
    const char* line;
    const char* switches;
    std::vector<std::string> fields;
  } cases[] = {
      {"\"My Mods\\wall.bmp\" game.pal /t", "T", {"MY MODS\\WALL.BMP", "GAME.PAL"}},
      {"SIMPLE \"my wall.bm\"", "", {"SIMPLE", "MY WALL.BM"}},
      {"\"a/b -c\"/x", "X", {"A/B -C"}},
      {"\"unclosed name", "", {"UNCLOSED NAME"}},
      {"\"#1 wall.bmp\" # comment", "", {"#1 WALL.BMP"}},
  };
  for (const Case& c : cases) {
    CommandRecord r = split(c.line);
    EXPECT_EQ(r.switches, c.switches) << c.line;
    for (size_t i = 0; i < kMaxFields; ++i) {
      EXPECT_EQ(r.fields[i], i < c.fields.size() ? c.fields[i] : "") << c.line << " field " << i;
    }
  }
}

TEST(BackgroundSwitch, SetsOrReports) {
  struct Case {
    const char* line;
    uint8_t colour;
    const char* output;
  } cases[] = {
      {"/0=12 a.bmp", 12, ""},
      {"/0=$ff a.bmp", 255, ""},
      {"/0=300", 7, "# of transparent color must be <=255\n"},
      {"/0=-1", 7, "# of transparent color must be <=255\n"},
      {"/0", 7, "Invalid /0=# switch\n"},
      {"/0=x", 7, "Invalid # of transparent color: X\n"},
      {"/t/0=3", 3, ""},
      {"a.bmp", 7, ""},
  };
  for (const Case& c : cases) {
    StringConsole console;
    uint8_t colour = 7;
    // False exactly when something was reported.
    EXPECT_EQ(parse_background_switch(split(c.line), colour, console), *c.output == '\0') << c.line;
    EXPECT_EQ(colour, c.colour) << c.line;
    EXPECT_EQ(console.text(), c.output) << c.line;
  }
}

}  // namespace
}  // namespace kit
