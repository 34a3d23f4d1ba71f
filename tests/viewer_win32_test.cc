// The viewer in a real window on Windows (under Wine, on a virtual X
// server): key presses are posted to the window as the keyboard would send
// them, and the screen is read back to check what the window shows.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "common/console.h"
#include "common/text_win32.h"
#include "view/screen_win32.h"
#include "view/viewer.h"

namespace kit {
namespace {

using Clock = std::chrono::steady_clock;

// What the window's client area shows on the screen, as 0xRRGGBB.
struct ScreenShot {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[size_t(y) * width + x]; }

  static ScreenShot of(HWND window, int width, int height) {
    ScreenShot shot;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      if (BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY)) {
        GdiFlush();
        shot.width = width;
        shot.height = height;
        const auto* p = static_cast<const uint32_t*>(bits);
        shot.rgb.assign(p, p + size_t(width) * height);
        for (uint32_t& v : shot.rgb) v &= 0xFFFFFF;
      }
      SelectObject(memory, old);
      DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
  }
};

// Posts each key to the window just before the viewer waits for it, after a
// check of what the window shows at that moment.
class ScriptedWin32Screen : public Screen {
 public:
  struct Step {
    std::function<bool()> check;
    UINT vk;
    bool extended;
    bool alt = false;  // held: the key comes as a system key
  };
  ScriptedWin32Screen(Win32Screen& inner, std::vector<Step> steps) : inner_(inner), steps_(std::move(steps)) {}

  bool open() override { return inner_.open(); }
  void close() override { inner_.close(); }
  void set_palette(const DacTable& dac) override { inner_.set_palette(dac); }
  void present(std::span<const uint8_t> frame, std::string_view title) override { inner_.present(frame, title); }
  std::optional<Key> wait_key() override {
    ++waits_;
    HWND window = static_cast<HWND>(inner_.window());
    if (next_ < steps_.size()) {
      const Step& step = steps_[next_++];
      if (!step.check()) ++failed_checks_;
      const LPARAM flags = 1 | LPARAM(MapVirtualKeyW(step.vk, MAPVK_VK_TO_VSC)) << 16 |
                           (step.extended ? LPARAM(1) << 24 : 0) | (step.alt ? LPARAM(1) << 29 : 0);
      PostMessageW(window, step.alt ? WM_SYSKEYDOWN : WM_KEYDOWN, step.vk, flags);
    } else {
      // Out of script: close the window as a user would.
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
    return inner_.wait_key();
  }
  int failed_checks() const { return failed_checks_; }
  int waits() const { return waits_; }

 private:
  Win32Screen& inner_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int waits_ = 0;
  int failed_checks_ = 0;
};

uint32_t shown(Rgb c) {
  return uint32_t(c.red >> 2 << 2) << 16 | uint32_t(c.green >> 2 << 2) << 8 | (c.blue >> 2 << 2);
}

TEST(ViewerWin32, ShowsPicturesInAWindowAndFollowsKeys) {
  std::unique_ptr<Screen> host = make_host_screen();
  if (!host) GTEST_SKIP() << "no display";
  auto& window = dynamic_cast<Win32Screen&>(*host);
  const int scale = window.scale();
  EXPECT_GE(scale, 2);

  // A wide and tall picture of 10 x 10 blocks in colours 1, 2 and 3; a small
  // one in colour 4 on a background of colour 0.
  Picture big;
  big.resize(330, 210);
  for (int t = 0; t < 210; ++t) {
    for (int x = 0; x < 330; ++x) big.row(size_t(209 - t))[x] = uint8_t(1 + (x / 10 + t / 10) % 3);
  }
  big.palette[1] = Rgb{130, 66, 7};
  big.palette[2] = Rgb{3, 200, 255};
  big.palette[3] = Rgb{250, 251, 100};
  Picture small;
  small.resize(20, 20);
  std::fill(small.pixels.begin(), small.pixels.end(), uint8_t{4});
  small.palette[0] = Rgb{40, 80, 160};
  small.palette[4] = Rgb{255, 0, 129};

  // Checks the window until it shows what `want` describes (picture pixel
  // to colour), every screen pixel of each sampled square, for a bounded
  // time.
  auto window_shows = [&](std::function<uint32_t(int, int)> want) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      const ScreenShot shot =
          ScreenShot::of(static_cast<HWND>(window.window()), kScreenWidth * scale, kScreenHeight * scale);
      bool all = shot.width > 0;
      for (int y = 0; all && y < 200; y += 7) {
        for (int x = 0; all && x < 320; x += 7) {
          for (int corner = 0; corner < 4; ++corner) {
            const int dx = corner & 1 ? scale - 1 : 0, dy = corner & 2 ? scale - 1 : 0;
            all = all && shot.at(x * scale + dx, y * scale + dy) == want(x, y);
          }
        }
      }
      if (all) return true;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the window did not show the expected picture";
    return false;
  };
  auto big_at = [&](int left, int top) {
    return [&, left, top](int x, int y) { return shown(big.palette[1 + ((x + left) / 10 + (y + top) / 10) % 3]); };
  };
  auto small_shown = [&](int x, int y) { return shown(x < 20 && y < 20 ? small.palette[4] : small.palette[0]); };

  // The window's title, as the window system has it: the same as the SDL
  // window's.
  auto titled = [&](const std::string& want) {
    wchar_t text[256] = {};
    if (window.window() != nullptr) GetWindowTextW(static_cast<HWND>(window.window()), text, 256);
    const std::string title = from_wide(text);
    EXPECT_EQ(title, want);
    return title == want;
  };

  ScriptedWin32Screen screen(
      window, {
                  {[&] { return window_shows(big_at(0, 0)) && titled("TEXDUMP - BIG.BM - 330 x 210 - view 0, 0"); },
                   VK_END, true},
                  {[&] { return window_shows(big_at(10, 10)) && titled("TEXDUMP - BIG.BM - 330 x 210 - view 10, 10"); },
                   VK_SPACE, false},
                  {[&] { return window_shows(small_shown); }, VK_ESCAPE, false},
              });
  StringConsole console;
  Viewer viewer(ViewerTool::texdump, console, &screen);
  EXPECT_EQ(viewer.show_picture(big, "BIG.BM"), ViewOutcome::next);
  EXPECT_EQ(viewer.show_picture(small, "SMALL.BM"), ViewOutcome::quit);
  EXPECT_EQ(screen.failed_checks(), 0);
  EXPECT_FALSE(viewer.graphics_active());
  EXPECT_EQ(console.text(), "");

  // Closing the window ends the viewing: texdump ends as with Esc; sprdump
  // goes on with its run and shows no further cell. Alt+F4 closes it.
  ScriptedWin32Screen closing(window, {});
  Viewer texdump(ViewerTool::texdump, console, &closing);
  EXPECT_EQ(texdump.show_picture(small, "SMALL.BM"), ViewOutcome::quit);
  EXPECT_FALSE(texdump.graphics_active());
  ScriptedWin32Screen alt_f4(
      window, {{[&] { return window_shows(small_shown) && titled("SPRDUMP - ORC.WAX - cell 3 of 12 - 20 x 20"); },
                VK_F4, false, true}});
  Viewer sprites(ViewerTool::sprdump, console, &alt_f4);
  EXPECT_EQ(sprites.show_picture(small, "ORC.WAX", {"cell", 3, 12}), ViewOutcome::next);
  EXPECT_FALSE(sprites.graphics_active());
  EXPECT_EQ(window.window(), nullptr);
  EXPECT_EQ(sprites.show_picture(big, "ORC.WAX", {"cell", 4, 12}), ViewOutcome::next);
  EXPECT_EQ(alt_f4.waits(), 1);
  EXPECT_EQ(alt_f4.failed_checks(), 0);
  EXPECT_EQ(console.text(), "");
}

}  // namespace
}  // namespace kit
