// The picture screen on Windows: a window showing the 320 x 200 frame as an
// 8-bit palette DIB scaled up by a whole factor, and the window's key
// presses turned into the PC scan codes and character codes the viewer acts
// on (keys.h), as the SDL2 screen turns SDL's.
#pragma once

#include <memory>
#include <vector>

#include "view/screen.h"

namespace kit {

class Win32Screen : public Screen {
 public:
  // Use make_host_screen().
  explicit Win32Screen(int scale);
  ~Win32Screen() override;
  Win32Screen(const Win32Screen&) = delete;
  Win32Screen& operator=(const Win32Screen&) = delete;

  bool open() override;
  void close() override;
  void set_palette(const DacTable& dac) override;
  void present(std::span<const uint8_t> frame, std::string_view title) override;
  std::optional<Key> wait_key() override;

  int scale() const { return scale_; }
  // The window (an HWND), null while closed.
  void* window() const { return window_; }

  // The PC scan code and character code of a key press, from the kit's key
  // table (keys.h): its virtual-key code, whether it is an extended key
  // (grey keys beside the keypad) and the modifiers held. Num Lock is told by
  // the key itself: with it on, the keypad sends its digits.
  static Key translate_key(unsigned virtual_key, bool extended, KeyModifiers held);

 private:
  friend struct Win32ScreenWindow;
  void paint(void* dc);

  int scale_;
  void* window_ = nullptr;
  bool close_asked_ = false;
  DacTable dac_{};
  std::vector<uint8_t> frame_;
};

}  // namespace kit
