#include "view/screen_sdl.h"

#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kit {
namespace {

SDL_KeyboardEvent key_event(SDL_Scancode code, SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
  SDL_KeyboardEvent e{};
  e.type = SDL_KEYDOWN;
  e.state = SDL_PRESSED;
  e.keysym.scancode = code;
  e.keysym.sym = sym;
  e.keysym.mod = mod;
  return e;
}

TEST(SdlScreen, KeysBecomePcScanAndCharacterCodes) {
  struct Case {
    SDL_Scancode code;
    SDL_Keycode sym;
    uint16_t mod;
    Key key;
  } cases[] = {
      {SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, {71, 0}},
      {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, {72, 0}},
      {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, {73, 0}},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, {75, 0}},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_SHIFT, {77, 0}},
      {SDL_SCANCODE_END, SDLK_END, KMOD_NONE, {79, 0}},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, {80, 0}},
      {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, {81, 0}},
      // The keypad moves the window whether or not Num Lock is on; with it
      // on, the keys also type their digits.
      {SDL_SCANCODE_KP_7, SDLK_HOME, KMOD_NONE, {71, 0}},
      {SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, {71, '7'}},
      {SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_NUM, {81, '3'}},
      {SDL_SCANCODE_KP_2, SDLK_DOWN, KMOD_NONE, {80, 0}},
      {SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NUM, {76, '5'}},
      {SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NUM, {82, '0'}},
      {SDL_SCANCODE_KP_PERIOD, SDLK_DELETE, KMOD_NONE, {83, 0}},
      {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, KMOD_NONE, {74, '-'}},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, {1, 27}},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, {57, 32}},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, {28, 13}},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, {28, 13}},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, {46, 3}},
      {SDL_SCANCODE_C, SDLK_c, KMOD_RCTRL | KMOD_NUM, {46, 3}},
      {SDL_SCANCODE_C, SDLK_c, KMOD_NONE, {46, 'c'}},
      {SDL_SCANCODE_C, SDLK_c, KMOD_LSHIFT, {46, 'C'}},
      {SDL_SCANCODE_Q, SDLK_q, KMOD_CAPS, {16, 'Q'}},
      {SDL_SCANCODE_0, SDLK_0, KMOD_NONE, {11, '0'}},
      {SDL_SCANCODE_1, SDLK_1, KMOD_NONE, {2, '1'}},
      {SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, {0, 0}},
      {SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, {0, 0}},
      {SDL_SCANCODE_SLASH, SDLK_SLASH, KMOD_NONE, {0, '/'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.code));
    const Key k = SdlScreen::translate_key(key_event(c.code, c.sym, c.mod));
    EXPECT_EQ(int(k.scan), int(c.key.scan));
    EXPECT_EQ(int(k.character), int(c.key.character));
  }
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SdlScreen, NoDisplayGivesNoScreen) {
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  {
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    EXPECT_EQ(make_host_screen(), nullptr);
  }
  // Asked for by name, X11 is tried, and there is no X server to be had.
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  EXPECT_EQ(make_host_screen(), nullptr);
}

// The drivers that draw where nobody sees give no key ever: asked for by
// name, as headless build scripts do, they are still no display.
TEST(SdlScreen, InvisibleDriversAreNoDisplayEvenByName) {
  for (const char* name : {"dummy", "offscreen", "DUMMY"}) {
    SCOPED_TRACE(name);
    ScopedEnv driver("SDL_VIDEODRIVER", name);
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_EQ(make_host_screen(), nullptr);
  }
}

}  // namespace
}  // namespace kit
