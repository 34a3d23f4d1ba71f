#include "view/screen_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kit {
namespace {

// The same keys as the SDL2 screen's table, as Windows reports them.
TEST(Win32Screen, KeysBecomePcScanAndCharacterCodes) {
  constexpr KeyModifiers kNone{}, kShift{.shift = true}, kCtrl{.ctrl = true}, kCaps{.caps_lock = true};
  struct Case {
    const char* name;
    unsigned vk;
    bool extended;
    KeyModifiers modifiers;
    Key key;
  } cases[] = {
      {"Home", VK_HOME, true, kNone, {71, 0}},
      {"Up", VK_UP, true, kNone, {72, 0}},
      {"PgUp", VK_PRIOR, true, kNone, {73, 0}},
      {"Left", VK_LEFT, true, kNone, {75, 0}},
      {"Right with Shift", VK_RIGHT, true, kShift, {77, 0}},
      {"End", VK_END, true, kNone, {79, 0}},
      {"Down", VK_DOWN, true, kNone, {80, 0}},
      {"PgDn", VK_NEXT, true, kNone, {81, 0}},
      // The keypad moves the window whether or not Num Lock is on; with it
      // on, the keys also type their digits.
      {"keypad 7", VK_HOME, false, kNone, {71, 0}},
      {"keypad 7, Num Lock", VK_NUMPAD7, false, kNone, {71, '7'}},
      {"keypad 3, Num Lock", VK_NUMPAD3, false, kNone, {81, '3'}},
      {"keypad 2", VK_DOWN, false, kNone, {80, 0}},
      {"keypad 5, Num Lock", VK_NUMPAD5, false, kNone, {76, '5'}},
      {"keypad 5", VK_CLEAR, false, kNone, {76, 0}},
      {"keypad 0, Num Lock", VK_NUMPAD0, false, kNone, {82, '0'}},
      {"keypad 0", VK_INSERT, false, kNone, {82, 0}},
      {"grey Insert", VK_INSERT, true, kNone, {0, 0}},
      {"keypad point, Num Lock", VK_DECIMAL, false, kNone, {83, '.'}},
      {"keypad point", VK_DELETE, false, kNone, {83, 0}},
      {"keypad minus", VK_SUBTRACT, false, kNone, {74, '-'}},
      {"Esc", VK_ESCAPE, false, kNone, {1, 27}},
      {"Space", VK_SPACE, false, kNone, {57, 32}},
      {"Enter", VK_RETURN, false, kNone, {28, 13}},
      {"keypad Enter", VK_RETURN, true, kNone, {28, 13}},
      {"Ctrl+C", 'C', false, kCtrl, {46, 3}},
      {"c", 'C', false, kNone, {46, 'c'}},
      {"Shift+C", 'C', false, kShift, {46, 'C'}},
      {"Caps Lock q", 'Q', false, kCaps, {16, 'Q'}},
      {"0", '0', false, kNone, {11, '0'}},
      {"1", '1', false, kNone, {2, '1'}},
      {"Ctrl", VK_CONTROL, false, kCtrl, {0, 0}},
      {"F1", VK_F1, false, kNone, {0, 0}},
      {"/", VK_OEM_2, false, kNone, {0, '/'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Key k = Win32Screen::translate_key(c.vk, c.extended, c.modifiers);
    EXPECT_EQ(int(k.scan), int(c.key.scan));
    EXPECT_EQ(int(k.character), int(c.key.character));
  }
}

// The drivers that draw where nobody sees give no key ever: asked for by
// name, as headless build scripts do, they mean no display here too.
TEST(Win32Screen, InvisibleDriversAreNoDisplay) {
  std::optional<std::string> old;
  if (const char* v = std::getenv("SDL_VIDEODRIVER")) old = v;
  for (const char* name : {"dummy", "offscreen", "DUMMY"}) {
    SCOPED_TRACE(name);
    _putenv_s("SDL_VIDEODRIVER", name);
    EXPECT_EQ(make_host_screen(), nullptr);
  }
  _putenv_s("SDL_VIDEODRIVER", old ? old->c_str() : "");
}

}  // namespace
}  // namespace kit
