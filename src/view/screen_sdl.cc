#include "view/screen_sdl.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/host.h"
#include "common/library.h"

namespace kit {

// The header gives the functions' types; their addresses come from the
// library loaded at run time, so the programs are not linked against SDL2.
struct SdlApi {
  // One function a line: the formatter would fold the list unevenly.
// clang-format off
#define KIT_SDL_FUNCTIONS(X) \
  X(SDL_SetHint) \
  X(SDL_SetMainReady) \
  X(SDL_Init) \
  X(SDL_Quit) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetNumVideoDisplays) \
  X(SDL_GetDisplayUsableBounds) \
  X(SDL_CreateWindow) \
  X(SDL_DestroyWindow) \
  X(SDL_SetWindowTitle) \
  X(SDL_GetWindowSurface) \
  X(SDL_UpdateWindowSurface) \
  X(SDL_StopTextInput) \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_UpperBlit) \
  X(SDL_FreeSurface) \
  X(SDL_PumpEvents) \
  X(SDL_WaitEvent)
// clang-format on
#define KIT_SDL_POINTER(name) decltype(&::name) name = nullptr;
  KIT_SDL_FUNCTIONS(KIT_SDL_POINTER)
#undef KIT_SDL_POINTER
};

namespace {

// Loads SDL2 and takes the functions the screen calls; null when the library
// cannot be loaded or lacks one of them.
std::unique_ptr<const SdlApi> load_sdl() {
  // The run-time names of SDL2's shared library: Linux and the BSDs, macOS.
  std::unique_ptr<HostLibrary> library;
  for (const char* name : {"libSDL2-2.0.so.0", "libSDL2-2.0.0.dylib"}) {
    if (!library) library = load_host_library(name);
  }
  if (!library) return nullptr;
  auto api = std::make_unique<SdlApi>();
  bool complete = true;
#define KIT_SDL_TAKE(name)                                                 \
  api->name = reinterpret_cast<decltype(&::name)>(library->symbol(#name)); \
  complete = complete && api->name != nullptr;
  KIT_SDL_FUNCTIONS(KIT_SDL_TAKE)
#undef KIT_SDL_TAKE
  return complete ? std::move(api) : nullptr;
}

}  // namespace

SdlScreen::SdlScreen(std::unique_ptr<const SdlApi> sdl, int scale)
    : sdl_(std::move(sdl)), scale_(scale), frame_(kScreenBytes, 0) {}

SdlScreen::~SdlScreen() {
  close();
  sdl_->SDL_Quit();
}

bool SdlScreen::open() {
  if (window_ != nullptr) return true;
  window_ = sdl_->SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale_,
                                   kScreenHeight * scale_, SDL_WINDOW_SHOWN);
  if (window_ == nullptr) return false;
  // Keys are taken from key presses; no text composition is wanted.
  sdl_->SDL_StopTextInput();
  std::fill(frame_.begin(), frame_.end(), uint8_t{0});
  redraw();
  return true;
}

void SdlScreen::close() {
  if (window_ == nullptr) return;
  sdl_->SDL_DestroyWindow(window_);
  window_ = nullptr;
  sdl_->SDL_PumpEvents();  // let the window go away now, not with the next event
}

void SdlScreen::set_palette(const DacTable& dac) { dac_ = dac; }

void SdlScreen::present(std::span<const uint8_t> frame, std::string_view title) {
  std::copy_n(frame.begin(), std::min(frame.size(), frame_.size()), frame_.begin());
  if (window_ != nullptr) sdl_->SDL_SetWindowTitle(window_, std::string(title).c_str());
  redraw();
}

// Scales the frame up by whole pixels into the window. The 6-bit colour
// components are shown as the VGA would show them: times 4.
void SdlScreen::redraw() {
  if (window_ == nullptr) return;
  SDL_Surface* surface = sdl_->SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;

  uint32_t colours[256];
  for (size_t i = 0; i < 256; ++i) {
    colours[i] =
        uint32_t(dac_[3 * i] & 63) << 18 | uint32_t(dac_[3 * i + 1] & 63) << 10 | uint32_t(dac_[3 * i + 2] & 63) << 2;
  }
  const int width = kScreenWidth * scale_;
  const int height = kScreenHeight * scale_;
  scaled_.resize(size_t(width) * height);
  for (int y = 0; y < kScreenHeight; ++y) {
    uint32_t* line = scaled_.data() + size_t(y) * scale_ * width;
    const uint8_t* source = frame_.data() + size_t(y) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) std::fill_n(line + x * scale_, scale_, colours[source[x]]);
    for (int copy = 1; copy < scale_; ++copy) std::copy_n(line, width, line + size_t(copy) * width);
  }

  SDL_Surface* scaled =
      sdl_->SDL_CreateRGBSurfaceWithFormatFrom(scaled_.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGB888);
  if (scaled == nullptr) return;
  sdl_->SDL_UpperBlit(scaled, nullptr, surface, nullptr);  // SDL_BlitSurface by its library name
  sdl_->SDL_FreeSurface(scaled);
  sdl_->SDL_UpdateWindowSurface(window_);
}

std::optional<Key> SdlScreen::wait_key() {
  for (;;) {
    SDL_Event event;
    if (sdl_->SDL_WaitEvent(&event) == 0) return std::nullopt;  // no events can come any more
    switch (event.type) {
      case SDL_QUIT:
        return std::nullopt;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return std::nullopt;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED) {
          redraw();
        }
        break;
      case SDL_KEYDOWN:
        // Alt+F4 closes the window, as everywhere, also where no window
        // manager takes it first.
        if (event.key.keysym.scancode == SDL_SCANCODE_F4 && (event.key.keysym.mod & KMOD_ALT) != 0) {
          return std::nullopt;
        }
        return translate_key(event.key);
      default:
        break;
    }
  }
}

Key SdlScreen::translate_key(const SDL_KeyboardEvent& event) {
  const SDL_Scancode code = event.keysym.scancode;
  const unsigned mod = event.keysym.mod;
  KeyModifiers held;
  held.shift = (mod & KMOD_SHIFT) != 0;
  held.ctrl = (mod & KMOD_CTRL) != 0;
  held.caps_lock = (mod & KMOD_CAPS) != 0;
  held.num_lock = (mod & KMOD_NUM) != 0;
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return pc_key(letter_key(code - SDL_SCANCODE_A), held);
  // SDL numbers the top row and the keypad as they lie: 1 to 9, then 0.
  auto digit = [](int index) { return index == 9 ? 0 : index + 1; };
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
    return pc_key(digit_key(digit(code - SDL_SCANCODE_1)), held);
  }
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_0) {
    return pc_key(pad_key(digit(code - SDL_SCANCODE_KP_1)), held);
  }
  switch (code) {
    case SDL_SCANCODE_KP_PERIOD:
      return pc_key(PcKey::pad_period, held);
    case SDL_SCANCODE_KP_MINUS:
      return pc_key(PcKey::pad_minus, held);
    case SDL_SCANCODE_KP_PLUS:
      return pc_key(PcKey::pad_plus, held);
    case SDL_SCANCODE_HOME:
      return pc_key(PcKey::home, held);
    case SDL_SCANCODE_UP:
      return pc_key(PcKey::up, held);
    case SDL_SCANCODE_PAGEUP:
      return pc_key(PcKey::page_up, held);
    case SDL_SCANCODE_LEFT:
      return pc_key(PcKey::left, held);
    case SDL_SCANCODE_RIGHT:
      return pc_key(PcKey::right, held);
    case SDL_SCANCODE_END:
      return pc_key(PcKey::end, held);
    case SDL_SCANCODE_DOWN:
      return pc_key(PcKey::down, held);
    case SDL_SCANCODE_PAGEDOWN:
      return pc_key(PcKey::page_down, held);
    case SDL_SCANCODE_ESCAPE:
      return pc_key(PcKey::escape, held);
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
      return pc_key(PcKey::enter, held);
    case SDL_SCANCODE_SPACE:
      return pc_key(PcKey::space, held);
    case SDL_SCANCODE_TAB:
      return pc_key(PcKey::tab, held);
    case SDL_SCANCODE_BACKSPACE:
      return pc_key(PcKey::backspace, held);
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI:
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_NUMLOCKCLEAR:
    case SDL_SCANCODE_SCROLLLOCK:
      return pc_key(PcKey::none, held);
    default:
      break;
  }
  const SDL_Keycode sym = event.keysym.sym;
  return unlisted_key(sym >= 0 ? uint32_t(sym) : 0, held);
}

std::unique_ptr<Screen> make_host_screen() {
  // Without a display server there is nothing to probe, unless SDL is asked
  // for a driver by name: asking SDL would only print its drivers'
  // complaints.
  if (host_lacks_display() && std::getenv("SDL_VIDEODRIVER") == nullptr) return nullptr;
  // Ctrl+C typed at the terminal ends the program as usual; Ctrl+C in the
  // window is a key for the viewer. Closing the window is told to the
  // viewer too, not a request to quit.
  std::unique_ptr<const SdlApi> sdl = load_sdl();
  if (!sdl) return nullptr;
  sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  sdl->SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  sdl->SDL_SetMainReady();
  if (sdl->SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
  // The drivers that draw where nobody can see ("offscreen", "dummy") are no
  // display for a viewer that waits for keys, whether SDL fell back on them
  // or they were asked for by name (SDL_VIDEODRIVER=dummy in headless build
  // scripts): no key can ever come from them.
  const char* current = sdl->SDL_GetCurrentVideoDriver();
  const std::string_view chosen = current ? current : "";
  const bool invisible = chosen == "offscreen" || chosen == "dummy";
  if (sdl->SDL_GetNumVideoDisplays() < 1 || invisible) {
    sdl->SDL_Quit();
    return nullptr;
  }
  // On X11 the window's pixels go straight to the X server; drawing them
  // through OpenGL would gain nothing for a picture this size.
  const char* driver = sdl->SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::string_view(driver) == "x11") {
    sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  // The largest whole factor at which the window fits the display, at least 2.
  int scale = 2;
  SDL_Rect bounds;
  if (sdl->SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
    scale = std::max(2, std::min(bounds.w / kScreenWidth, bounds.h / kScreenHeight));
  }
  return std::make_unique<SdlScreen>(std::move(sdl), scale);
}

}  // namespace kit
