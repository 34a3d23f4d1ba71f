// The picture screen the viewer draws on: a 320 x 200 surface of colour
// indexes, a 256-entry colour table in 6-bit steps and a key source that gives
// a PC scan code and a character code for each key (keys.h). The screens are
// named by the display they draw on: an SDL2 window (screen_sdl.h), on
// Windows a window of its own (screen_win32.h), and none at all
// (screen_none.cc); the build takes one of them. The tests' HeadlessScreen
// (tests/support/headless_screen.h) plays a scripted key sequence and keeps
// what was drawn.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "view/keys.h"

namespace kit {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr size_t kScreenBytes = size_t(kScreenWidth) * kScreenHeight;

// Red, green and blue of colours 0..255, each 0..63, as the VGA's colour
// registers take them.
using DacTable = std::array<uint8_t, 768>;

class Screen {
 public:
  virtual ~Screen() = default;

  // Shows the picture screen (opens the window), all of it colour index 0.
  // False when it cannot be shown.
  [[nodiscard]] virtual bool open() = 0;
  // Hides the picture screen again (closes the window). Harmless when closed.
  virtual void close() = 0;
  // Loads all 256 colour registers; takes effect with the next present().
  virtual void set_palette(const DacTable& dac) = 0;
  // Shows a whole frame: kScreenBytes colour indexes, line 0 at the top,
  // kScreenWidth bytes a line. The title names what is shown.
  virtual void present(std::span<const uint8_t> frame, std::string_view title) = 0;
  // Waits for the next key. None when the window was closed (its close box,
  // Alt+F4) or no key can come any more.
  virtual std::optional<Key> wait_key() = 0;
};

// The host's picture screen, or null when no display can be opened. Each
// screen_*.cc defines it for its kind of display.
std::unique_ptr<Screen> make_host_screen();

}  // namespace kit
