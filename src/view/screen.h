// The picture screen the viewer draws on: a 320 x 200 surface of colour
// indexes, a 256-entry colour table in 6-bit steps and a key source that gives
// a PC scan code and a character code for each key. The SDL2 window
// (sdl_screen.h) is the real one, on Windows a window of its own
// (win32_screen.h); HeadlessScreen (headless_screen.h) plays a scripted key
// sequence and keeps what was drawn, for tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace kit {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr size_t kScreenBytes = size_t(kScreenWidth) * kScreenHeight;

// Red, green and blue of colours 0..255, each 0..63, as the VGA's colour
// registers take them.
using DacTable = std::array<uint8_t, 768>;

// One key press: the keyboard's scan code and the character it types (0 for
// keys that type none).
struct Key {
  uint8_t scan = 0;
  uint8_t character = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// The scan codes and character codes the viewer acts on.
namespace keys {
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPageUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPageDown = 81;

inline constexpr uint8_t kEscChar = 27;
inline constexpr uint8_t kSpaceChar = 32;
inline constexpr uint8_t kEnterChar = 13;
inline constexpr uint8_t kCtrlCChar = 3;

// Whole keys as the keyboard delivers them (grey cursor keys type nothing).
inline constexpr Key kHomeKey{kHome, 0};
inline constexpr Key kUpKey{kUp, 0};
inline constexpr Key kPageUpKey{kPageUp, 0};
inline constexpr Key kLeftKey{kLeft, 0};
inline constexpr Key kRightKey{kRight, 0};
inline constexpr Key kEndKey{kEnd, 0};
inline constexpr Key kDownKey{kDown, 0};
inline constexpr Key kPageDownKey{kPageDown, 0};
inline constexpr Key kEsc{1, kEscChar};
inline constexpr Key kEnter{28, kEnterChar};
inline constexpr Key kSpace{57, kSpaceChar};
inline constexpr Key kCtrlC{46, kCtrlCChar};
}  // namespace keys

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
  // Waits for the next key. Closing the window counts as Esc.
  virtual Key wait_key() = 0;
};

// The host's picture screen (screen_posix.cc, screen_win32.cc), or null when
// no display can be opened.
std::unique_ptr<Screen> make_host_screen();

}  // namespace kit
