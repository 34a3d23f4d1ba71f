// The picture screen as an SDL2 window: the 320 x 200 frame scaled up by a
// whole factor, nearest neighbour, and SDL's key events turned into the PC
// scan codes and character codes the viewer acts on (keys.h). SDL2 itself is
// loaded when the first screen is made, not when the program starts, so that
// runs that show no picture never load it.
//
// make_host_screen() gives this screen, or null when no display can be
// opened or SDL2 cannot be loaded. SDL's "dummy" and "offscreen" drivers
// count as no display, even when asked for by name: no key can come from
// them. Initialising SDL's video connects to the display; the window itself
// opens with open().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "view/screen.h"

struct SDL_Window;
struct SDL_KeyboardEvent;

namespace kit {

// The SDL2 functions the screen calls, taken from the loaded library.
struct SdlApi;

class SdlScreen : public Screen {
 public:
  // Use make_host_screen(); this expects SDL's video to be initialised and
  // shuts it down when destroyed.
  SdlScreen(std::unique_ptr<const SdlApi> sdl, int scale);
  ~SdlScreen() override;
  SdlScreen(const SdlScreen&) = delete;
  SdlScreen& operator=(const SdlScreen&) = delete;

  bool open() override;
  void close() override;
  void set_palette(const DacTable& dac) override;
  void present(std::span<const uint8_t> frame, std::string_view title) override;
  std::optional<Key> wait_key() override;

  int scale() const { return scale_; }
  // The window, null while closed.
  SDL_Window* window() const { return window_; }

  // The PC scan code and character code of an SDL key press, from the
  // kit's key table (keys.h).
  static Key translate_key(const SDL_KeyboardEvent& event);

 private:
  void redraw();

  std::unique_ptr<const SdlApi> sdl_;
  int scale_;
  SDL_Window* window_ = nullptr;
  DacTable dac_{};
  std::vector<uint8_t> frame_;
  std::vector<uint32_t> scaled_;  // the frame at window size, ARGB8888
};

}  // namespace kit
