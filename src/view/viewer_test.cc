/*
 * Drives a Viewer through a HeadlessScreen that hands out a scripted list of keys and records the
 * frame, title, palette, presents, opens and closes. When the script runs out, the screen acts as
 * a window the user has closed. make_picture fills pictures with a nonzero pattern and stores line
 * t from the top in row height - 1 - t, and expected_frame reads them back the same way. A window
 * drawn from the wrong place, or a leftover pixel, therefore makes the frames differ. Each test
 * checks what show_picture returns, how many keys were read and what the console got.
 */
#include "view/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/file.h"
#include "common/filesys.h"
#include "support/headless_screen.h"
#include "support/memory_file_system.h"

namespace kit {
namespace {

using namespace keys;

// A colour index for image column x, line t (from the top) that differs from
// its neighbours and is never 0, so a window drawn from the wrong place or a
// leftover is seen.
uint8_t pattern(int x, int t, int salt) {
  uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(t) * 40503u ^ uint32_t(salt) * 97u;
  v ^= v >> 13;
  // Or-ing in 1 makes every value odd, so no pattern pixel can equal the 0 that cleared parts of
  // the screen hold; the cast keeps bits 8 to 15 of v * 31.
  return uint8_t((v * 31u >> 8) | 1u);
}

Picture make_picture(int width, int height, int salt = 0) {
  Picture p;
  p.resize(uint16_t(width), uint16_t(height));
  for (int t = 0; t < height; ++t) {
    // Row 0 holds the bottom line, so line t from the top goes to row height - 1 - t;
    // expected_frame undoes this with the same formula.
    for (int x = 0; x < width; ++x) p.row(size_t(height - 1 - t))[x] = pattern(x, t, salt);
  }
  for (int i = 0; i < 256; ++i) p.palette[i] = Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
  return p;
}

// The screen as it must look with the window at (left, top): the picture's
// part at the top-left corner, colour 0 everywhere else.
std::vector<uint8_t> expected_frame(const Picture& p, int left, int top) {
  std::vector<uint8_t> frame(kScreenBytes, 0);
  // Both loops stop at the nearer of the screen edge and the picture edge. For a 330 x 200 picture
  // at left 10, screen columns 0 to 319 show picture columns 10 to 329. A 64 x 64 picture fills
  // only the top-left corner and leaves the rest 0.
  for (int r = 0; r < kScreenHeight && top + r < p.height; ++r) {
    for (int c = 0; c < kScreenWidth && left + c < p.width; ++c) {
      frame[size_t(r) * kScreenWidth + c] = p.at(size_t(left + c), size_t(p.height - 1 - (top + r)));
    }
  }
  return frame;
}

std::vector<Key> repeat(Key key, int n) { return std::vector<Key>(size_t(n), key); }

// Takes the left list by value and appends to that copy, so key scripts chain with + and leave
// their parts unchanged.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool is_movement(Key k) {
  // A key counts as movement when its scan code lies from kHome to kPageDown, except 74, 76 and 78
  // inside that span; the character it carries plays no part. The presents count below relies on
  // this set.
  return k.scan >= kHome && k.scan <= kPageDown && k.scan != 74 && k.scan != 76 && k.scan != 78;
}

// The window's place follows from clamping to the picture. For 640 x 480 the farthest place is 640
// - 320 = 320 across and 480 - 200 = 280 down, so End gives 320, 280. One Page Down moves 200
// lines and a second stops at 280, and Page Up from 280 gives 80. The 65535-line picture stops at
// 65535 - 200 = 65335.
TEST(Viewer, KeysMoveTheWindowWithinThePictureLimits) {
  const Key kKeypadRight{kRight, '6'};  // Num Lock on: the scan code still moves
  const Key kKeypadEnd{kEnd, '1'};
  const std::vector<Key> all_moves = {kHomeKey,  kUpKey,  kPageUpKey, kLeftKey,
                                      kRightKey, kEndKey, kDownKey,   kPageDownKey};
  struct Case {
    int width, height;
    std::vector<Key> keys;  // an Enter is added at the end
    int left, top;
  } cases[] = {
      {64, 64, {}, 0, 0},
      {64, 64, all_moves, 0, 0},
      {640, 480, {}, 0, 0},
      {640, 480, {kEndKey}, 320, 280},
      {640, 480, {kPageDownKey}, 0, 200},
      {640, 480, {kPageDownKey, kPageDownKey}, 0, 280},
      {640, 480, repeat(kPageDownKey, 5), 0, 280},
      {640, 480, {kEndKey, kHomeKey}, 0, 0},
      {640, 480, {kEndKey, kRightKey, kDownKey}, 320, 280},
      {640, 480, {kEndKey, kUpKey, kLeftKey}, 319, 279},
      {640, 480, {kEndKey, kPageUpKey}, 320, 80},
      {640, 480, {kEndKey, kPageUpKey, kPageUpKey}, 320, 0},
      {640, 480, {kUpKey, kLeftKey, kPageUpKey}, 0, 0},
      {640, 480, repeat(kRightKey, 3) + std::vector<Key>{kLeftKey, kDownKey}, 2, 1},
      {640, 480, repeat(kDownKey, 150) + std::vector<Key>{kPageUpKey}, 0, 0},
      {640, 480, std::vector<Key>{kPageDownKey} + repeat(kDownKey, 50) + std::vector<Key>{kPageUpKey}, 0, 50},
      {640, 480, {kPageDownKey, kPageUpKey}, 0, 0},
      {640, 480, {kKeypadRight, kKeypadEnd}, 320, 280},
      {640, 480, {Key{0, 'a'}, Key{59, 0}, Key{kRight, '6'}}, 1, 0},
      {330, 200, repeat(kRightKey, 11), 10, 0},
      {330, 200, {kEndKey}, 10, 0},
      {330, 200, {kDownKey, kPageDownKey, kPageUpKey, kUpKey}, 0, 0},
      {320, 201, {kDownKey, kDownKey}, 0, 1},
      {320, 201, {kPageDownKey}, 0, 1},
      {200, 600, {kEndKey, kRightKey}, 0, 400},
      {200, 600, {kPageDownKey, kPageDownKey}, 0, 400},
      // The tallest picture a header can describe: paging stops at the last
      // full screen instead of running past the end.
      {1, 65535, repeat(kPageDownKey, 400) + std::vector<Key>{kDownKey}, 0, 65335},
      {65535, 1, {kEndKey, kRightKey}, 65215, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.keys.size()) +
                 " keys");
    for (ViewerTool tool : {ViewerTool::texdump, ViewerTool::sprdump}) {
      StringConsole console;
      // The final Enter ends the look with next; keys_left of 0 then shows that every scripted key
      // was read.
      HeadlessScreen screen(c.keys + std::vector<Key>{kEnter});
      Viewer viewer(tool, console, &screen);
      const Picture p = make_picture(c.width, c.height);
      EXPECT_EQ(viewer.show_picture(p, "WALL.BM"), ViewOutcome::next);
      EXPECT_EQ(screen.keys_left(), 0u);
      EXPECT_TRUE(screen.frame() == expected_frame(p, c.left, c.top)) << "window not at " << c.left << ", " << c.top;
      // Only a picture larger than the screen can move: its title says where to.
      const std::string view = " - view " + std::to_string(c.left) + ", " + std::to_string(c.top);
      // A picture can move when it exceeds the screen in either direction: 320 x 201 goes down one
      // line, 330 x 200 only across.
      const bool movable = c.width > kScreenWidth || c.height > kScreenHeight;
      const std::string& title = screen.title();
      EXPECT_EQ(title.ends_with(view), movable) << title;
      EXPECT_EQ(title.find("view") != std::string::npos, movable) << title;
      // The first drawing, and one more after every movement key.
      int moves = 0;
      for (Key k : c.keys) moves += is_movement(k) ? 1 : 0;
      // A movement key draws again even when clamping leaves the window where it was: 64 x 64 with
      // all eight moves expects 9 presents.
      EXPECT_EQ(screen.presents(), 1 + moves);
      EXPECT_EQ(console.text(), "");
    }
  }
}

// The title drops the backslashed directory, has no place part when PlaceInFile is left empty, and
// has no view part for a picture that fits.
TEST(Viewer, TitleNamesTheToolTheFileThePlaceAndTheView) {
  StringConsole console;
  HeadlessScreen screen({kEndKey, kSpace});
  Viewer viewer(ViewerTool::texdump, console, &screen);
  EXPECT_EQ(viewer.show_picture(make_picture(640, 480), "WALL.BM"), ViewOutcome::next);
  EXPECT_EQ(screen.title(), "TEXDUMP - WALL.BM - 640 x 480 - view 320, 280");

  HeadlessScreen sprite_screen({kSpace});
  Viewer sprite_viewer(ViewerTool::sprdump, console, &sprite_screen);
  EXPECT_EQ(sprite_viewer.show_picture(make_picture(30, 40), "D:\\SPRITES\\ENEMY.WAX", {"cell", 3, 12}),
            ViewOutcome::next);
  EXPECT_EQ(sprite_screen.title(), "SPRDUMP - ENEMY.WAX - cell 3 of 12 - 30 x 40");
}

TEST(Viewer, ExitKeysDependOnTheTool) {
  struct Case {
    ViewerTool tool;
    std::vector<Key> keys;
    ViewOutcome outcome;
    // With an empty script, the failed read still counts, which is why the window-closed rows
    // expect one. Ctrl+C ends nothing in texdump; the Enter after it does. Keys that neither move
    // nor end the look, such as scan 76 or a plain letter, are read and passed over.
    int keys_read;
    bool still_active;
    std::string console;
  } cases[] = {
      {ViewerTool::texdump, {kEnter}, ViewOutcome::next, 1, true, ""},
      {ViewerTool::texdump, {kSpace}, ViewOutcome::next, 1, true, ""},
      {ViewerTool::texdump, {kEsc}, ViewOutcome::quit, 1, false, ""},
      {ViewerTool::texdump, {kCtrlC, kEnter}, ViewOutcome::next, 2, true, ""},
      {ViewerTool::texdump, {Key{76, '5'}, Key{0, 'x'}, kDownKey, kEsc}, ViewOutcome::quit, 4, false, ""},
      {ViewerTool::texdump, {}, ViewOutcome::quit, 1, false, ""},  // window closed
      {ViewerTool::sprdump, {kEnter}, ViewOutcome::next, 1, true, ""},
      {ViewerTool::sprdump, {kSpace}, ViewOutcome::next, 1, true, ""},
      {ViewerTool::sprdump, {kEsc}, ViewOutcome::next, 1, true, ""},
      {ViewerTool::sprdump, {}, ViewOutcome::next, 1, false, ""},  // window closed
      {ViewerTool::sprdump, {kCtrlC}, ViewOutcome::terminated, 1, false, "Terminated\n"},
      {ViewerTool::sprdump, {Key{0, 'q'}, kRightKey, kCtrlC}, ViewOutcome::terminated, 3, false, "Terminated\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n++));
    StringConsole console;
    HeadlessScreen screen(c.keys);
    Viewer viewer(c.tool, console, &screen);
    EXPECT_EQ(viewer.show_picture(make_picture(400, 300), "A.BM"), c.outcome);
    EXPECT_EQ(screen.keys_read(), c.keys_read);
    EXPECT_EQ(viewer.graphics_active(), c.still_active);
    EXPECT_EQ(screen.is_open(), c.still_active);
    EXPECT_EQ(console.text(), c.console);
  }
}

// Closing the window ends the viewing: texdump's run ends, as with Esc;
// sprdump's goes on, and no further picture opens the window again.
TEST(Viewer, ClosingTheWindowEndsTheViewing) {
  // The first look reads Space. The second reads Right, then finds the script empty and so the
  // window closed: three reads. After that, a pushed Space is never read and the window is not
  // opened again.
  for (ViewerTool tool : {ViewerTool::texdump, ViewerTool::sprdump}) {
    StringConsole console;
    HeadlessScreen screen({kSpace, kRightKey});
    Viewer viewer(tool, console, &screen);
    const Picture p = make_picture(400, 300);
    ASSERT_EQ(viewer.show_picture(p, "A"), ViewOutcome::next);
    const ViewOutcome ended = tool == ViewerTool::texdump ? ViewOutcome::quit : ViewOutcome::next;
    EXPECT_EQ(viewer.show_picture(p, "B"), ended);  // Right, then the window is closed
    EXPECT_EQ(screen.keys_read(), 3);
    EXPECT_FALSE(screen.is_open());
    EXPECT_FALSE(viewer.graphics_active());
    screen.push_keys({kSpace});
    EXPECT_EQ(viewer.show_picture(p, "C"), ended);
    EXPECT_EQ(screen.keys_read(), 3);
    EXPECT_EQ(screen.opens(), 1);
    EXPECT_EQ(console.text(), "");
  }
}

// Whatever was on the screen before, a picture is shown on its own: the
// texdump screen is cleared for every picture, and sprdump clears what the
// previous picture leaves outside the new one.
TEST(Viewer, NothingOfThePreviousPictureRemains) {
  struct Shown {
    int width, height;
    std::vector<Key> keys;
  };
  const std::vector<std::vector<Shown>> runs = {
      {{100, 100, {}}, {50, 50, {}}},
      {{50, 50, {}}, {100, 100, {}}},
      {{10, 300, {}}, {300, 10, {}}},
      {{300, 10, {}}, {10, 300, {}}},
      {{640, 480, {kEndKey}}, {30, 20, {}}},
      {{320, 200, {}}, {0, 0, {}}},
      {{5, 5, {}}, {400, 400, {kPageDownKey}}, {200, 150, {}}, {250, 20, {}}},
  };
  for (ViewerTool tool : {ViewerTool::texdump, ViewerTool::sprdump}) {
    for (const auto& run : runs) {
      StringConsole console;
      HeadlessScreen screen;
      Viewer viewer(tool, console, &screen);
      Picture p;
      int salt = 0;
      for (const auto& shown : run) {
        SCOPED_TRACE(std::to_string(shown.width) + " x " + std::to_string(shown.height));
        // Each picture in a run gets its own pattern, so a pixel left by the previous one cannot
        // pass for the new picture.
        p = make_picture(shown.width, shown.height, ++salt);
        screen.push_keys(shown.keys + std::vector<Key>{kSpace});
        ASSERT_EQ(viewer.show_picture(p, "X"), ViewOutcome::next);
      }
      EXPECT_TRUE(screen.frame() == expected_frame(p, 0, 0));
      EXPECT_EQ(screen.opens(), 1);  // the window stays open between pictures
    }
  }
}

// Each 8-bit component is divided by 4 with the remainder dropped, giving 0 to 63: 7 becomes 1,
// 251 becomes 62, 255 becomes 63.
TEST(Viewer, ShowsTheColoursInSixBitSteps) {
  StringConsole console;
  HeadlessScreen screen({kSpace, kSpace});
  Viewer viewer(ViewerTool::sprdump, console, &screen);
  Picture p = make_picture(8, 8);
  p.palette[0] = Rgb{0, 1, 2};
  p.palette[1] = Rgb{3, 4, 7};
  p.palette[200] = Rgb{255, 252, 251};
  ASSERT_EQ(viewer.show_picture(p, "A"), ViewOutcome::next);
  // dac holds three entries per colour index, so index 200 starts at 600. As a reference, it also
  // shows the table as the second picture leaves it.
  const DacTable& dac = screen.palette();
  EXPECT_EQ((std::vector<int>{dac[0], dac[1], dac[2], dac[3], dac[4], dac[5]}), (std::vector<int>{0, 0, 0, 0, 1, 1}));
  EXPECT_EQ((std::vector<int>{dac[600], dac[601], dac[602]}), (std::vector<int>{63, 63, 62}));

  // The next picture brings its own palette.
  p.palette[200] = Rgb{16, 32, 64};
  ASSERT_EQ(viewer.show_picture(p, "B"), ViewOutcome::next);
  EXPECT_EQ((std::vector<int>{dac[600], dac[601], dac[602]}), (std::vector<int>{4, 8, 16}));
}

TEST(Viewer, GraphicsStayOnBetweenPicturesUntilLeft) {
  StringConsole console;
  MemoryFileSystem fs;
  RunContext rt(console, fs);
  HeadlessScreen screen;
  Viewer viewer(ViewerTool::texdump, console, &screen);
  // The file error report calls this hook first, so the report below closes the window before it
  // writes.
  rt.before_file_error = [&viewer] { viewer.leave_graphics(); };

  EXPECT_FALSE(viewer.graphics_active());
  viewer.leave_graphics();  // nothing to leave
  EXPECT_EQ(screen.closes(), 0);

  const Picture p = make_picture(20, 20);
  screen.push_keys({kSpace, kEnter, kSpace});
  for (int i = 0; i < 3; ++i) ASSERT_EQ(viewer.show_picture(p, "A"), ViewOutcome::next);
  EXPECT_EQ(screen.opens(), 1);
  EXPECT_TRUE(screen.is_open());
  EXPECT_TRUE(viewer.graphics_active());

  // A file error report is made on the text screen.
  fs.put("A.BM", std::vector<uint8_t>(4, 0));
  File f(rt);
  ASSERT_TRUE(f.open_read("A.BM"));
  report_file_error(rt, "Read fault", f);
  EXPECT_FALSE(screen.is_open());
  EXPECT_FALSE(viewer.graphics_active());
  EXPECT_EQ(console.text(), "Error: Read fault file: A.BM\n");
  // Graphics are already off, so this closes nothing and closes stays at 1.
  viewer.leave_graphics();
  EXPECT_EQ(screen.closes(), 1);

  // The next picture opens the window again, on a blank screen.
  screen.push_keys({kSpace});
  const Picture small = make_picture(3, 3, 9);
  ASSERT_EQ(viewer.show_picture(small, "B"), ViewOutcome::next);
  EXPECT_EQ(screen.opens(), 2);
  EXPECT_TRUE(screen.frame() == expected_frame(small, 0, 0));
}

TEST(Viewer, WithoutADisplaySaysSoOnceAndCarriesOn) {
  const Picture p = make_picture(20, 20);
  const std::string notice = std::string(kNoDisplayNotice) + "\n";
  for (ViewerTool tool : {ViewerTool::texdump, ViewerTool::sprdump}) {
    StringConsole console;
    // With a null screen both calls return no_display, but the notice is written only once.
    Viewer viewer(tool, console, nullptr);
    EXPECT_EQ(viewer.show_picture(p, "A"), ViewOutcome::no_display);
    EXPECT_EQ(viewer.show_picture(p, "B"), ViewOutcome::no_display);
    viewer.leave_graphics();
    EXPECT_FALSE(viewer.graphics_active());
    EXPECT_EQ(console.text(), notice);

    // A display that is there but will not open a window is no better.
    StringConsole console2;
    HeadlessScreen screen({kEsc});
    // Opening fails, so show_picture returns before waiting and the Esc is never read.
    screen.refuse_open(true);
    Viewer viewer2(tool, console2, &screen);
    EXPECT_EQ(viewer2.show_picture(p, "A"), ViewOutcome::no_display);
    EXPECT_EQ(viewer2.show_picture(p, "B"), ViewOutcome::no_display);
    EXPECT_EQ(screen.keys_read(), 0);
    EXPECT_EQ(console2.text(), notice);
  }
}

TEST(Viewer, EmptyOrShortPicturesDrawNothingAndStillWait) {
  struct Case {
    int width, height;
  } cases[] = {{0, 0}, {0, 50}, {50, 0}};
  for (const auto& c : cases) {
    StringConsole console;
    // The letter is passed over and Enter ends the look, so two keys are read even when nothing is
    // drawn.
    HeadlessScreen screen({Key{0, 'z'}, kEnter});
    Viewer viewer(ViewerTool::texdump, console, &screen);
    const Picture p = make_picture(c.width, c.height);
    EXPECT_EQ(viewer.show_picture(p, "E"), ViewOutcome::next);
    EXPECT_EQ(screen.keys_read(), 2);
    EXPECT_TRUE(screen.frame() == std::vector<uint8_t>(kScreenBytes, 0));
  }
  // A pixel store shorter than the size claims is never read past its end.
  StringConsole console;
  HeadlessScreen screen({kEndKey, kEnter});
  Viewer viewer(ViewerTool::sprdump, console, &screen);
  Picture p = make_picture(400, 300);
  // The store keeps only 150 of the 300 claimed lines. End moves the window to 80, 100, over lines
  // the store lacks, and the look must still end with next.
  p.pixels.resize(400 * 150);
  EXPECT_EQ(viewer.show_picture(p, "S"), ViewOutcome::next);
}

}  // namespace
}  // namespace kit
