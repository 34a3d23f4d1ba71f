// The viewer in a real SDL2 window on a virtual X server: scripted key
// presses go through SDL's event queue, and the X server's own frame buffer
// is read back to check what the window shows.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/console.h"
#include "support/temp_dir.h"
#include "view/screen_sdl.h"
#include "view/viewer.h"

extern char** environ;

namespace kit {
namespace {

using Clock = std::chrono::steady_clock;

std::optional<std::string> find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

// An Xvfb server on a display number it picks itself, its screen kept in a
// file under `fbdir`. Stopped (by its process id) when the object goes.
class VirtualDisplay {
 public:
  VirtualDisplay(const std::string& xvfb, const std::filesystem::path& fbdir) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb",   "-displayfd",   fd,    "-screen",   "0",  "800x600x24",
                                     "-fbdir", fbdir.string(), "-br", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const bool spawned = posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (!spawned) {
      pid_ = -1;
      close(fds[0]);
      return;
    }
    // The server writes its display number once it takes connections.
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (Clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') {
        display_ = ":" + number;
        break;
      }
      number += c;
    }
    close(fds[0]);
  }

  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The X server's screen as an XWD image: a big-endian header, a colour map,
// then the pixels.
struct ScreenShot {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB

  uint32_t at(int x, int y) const { return rgb[size_t(y) * width + x]; }

  static std::optional<ScreenShot> read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    auto field = [&](int i) -> uint32_t {
      const size_t at = size_t(i) * 4;
      return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    if (data.size() < 100) return std::nullopt;
    const uint32_t header_size = field(0), width = field(4), height = field(5), byte_order = field(7), bits = field(11),
                   line = field(12), red = field(14), green = field(15), blue = field(16), colours = field(19);
    if (bits != 32 || width > 4096 || height > 4096) return std::nullopt;
    const size_t start = header_size + size_t(colours) * 12;
    if (data.size() < start + size_t(line) * height) return std::nullopt;
    auto channel = [](uint32_t pixel, uint32_t mask) {
      if (mask == 0) return 0u;
      while ((mask & 1) == 0) {
        mask >>= 1;
        pixel >>= 1;
      }
      return pixel & mask;
    };
    ScreenShot shot;
    shot.width = int(width);
    shot.height = int(height);
    shot.rgb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = data.data() + start + size_t(y) * line + size_t(x) * 4;
        const uint32_t v = byte_order == 0 ? uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24
                                           : uint32_t(p[3]) | p[2] << 8 | p[1] << 16 | uint32_t(p[0]) << 24;
        shot.rgb[size_t(y) * width + x] = channel(v, red) << 16 | channel(v, green) << 8 | channel(v, blue);
      }
    }
    return shot;
  }
};

// Hands each key to SDL's event queue just before the viewer waits for it,
// after a check of what the window shows at that moment.
class ScriptedSdlScreen : public Screen {
 public:
  using Check = std::function<bool()>;
  struct Step {
    Check check;
    SDL_Scancode key;
    SDL_Keycode sym;
    uint16_t mod = KMOD_NONE;
  };

  ScriptedSdlScreen(Screen& inner, std::vector<Step> steps) : inner_(inner), steps_(std::move(steps)) {}

  bool open() override { return inner_.open(); }
  void close() override { inner_.close(); }
  void set_palette(const DacTable& dac) override { inner_.set_palette(dac); }
  void present(std::span<const uint8_t> frame, std::string_view title) override { inner_.present(frame, title); }
  std::optional<Key> wait_key() override {
    ++waits_;
    if (next_ < steps_.size()) {
      const Step& step = steps_[next_++];
      if (!step.check()) ++failed_checks_;
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.state = SDL_PRESSED;
      e.key.keysym.scancode = step.key;
      e.key.keysym.sym = step.sym;
      e.key.keysym.mod = step.mod;
      SDL_PushEvent(&e);
    } else {
      // Out of script: close the window as a user would.
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      SDL_PushEvent(&e);
    }
    return inner_.wait_key();
  }

  int failed_checks() const { return failed_checks_; }
  int waits() const { return waits_; }

 private:
  Screen& inner_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int waits_ = 0;
  int failed_checks_ = 0;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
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

uint32_t shown(Rgb c) {
  return uint32_t(c.red >> 2 << 2) << 16 | uint32_t(c.green >> 2 << 2) << 8 | (c.blue >> 2 << 2);
}

TEST(ViewerSdl, ShowsPicturesInAnXWindowAndFollowsKeys) {
  const auto xvfb = find_on_path("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
  testing::TempDir fbdir;
  VirtualDisplay server(*xvfb, fbdir.path());
  if (server.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  ScopedEnv display("DISPLAY", server.display());
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");

  std::unique_ptr<Screen> sdl = make_host_screen();
  if (!sdl) GTEST_SKIP() << "SDL2 cannot use the X display: " << SDL_GetError();
  const int scale = dynamic_cast<SdlScreen&>(*sdl).scale();
  EXPECT_EQ(scale, 2);  // 800 x 600: twice 320 x 200 fits, three times does not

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

  const std::filesystem::path fb_file = fbdir.path() / "Xvfb_screen0";
  // Where the window's first pixel is, found from the first screen shot.
  int ox = -1, oy = -1;

  // Checks the X screen until it shows what `want` describes (screen pixel
  // to colour), for a bounded time.
  auto screen_shows = [&](std::function<uint32_t(int, int)> want) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      if (auto shot = ScreenShot::read(fb_file)) {
        if (ox < 0) {
          for (int i = 0; i < shot->width * shot->height && ox < 0; ++i) {
            if (shot->rgb[size_t(i)] == want(0, 0)) {
              ox = i % shot->width;
              oy = i / shot->width;
            }
          }
        }
        bool all = ox >= 0 && ox + 320 * scale <= shot->width && oy + 200 * scale <= shot->height;
        for (int y = 0; all && y < 200; y += 7) {
          for (int x = 0; all && x < 320; x += 7) {
            const int px = ox + x * scale, py = oy + y * scale;
            for (int corner = 0; corner < 4; ++corner) {
              const int dx = corner & 1 ? scale - 1 : 0, dy = corner & 2 ? scale - 1 : 0;
              all = all && shot->at(px + dx, py + dy) == want(x, y);
            }
          }
        }
        if (all) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the window did not show the expected picture";
    return false;
  };
  auto big_at = [&](int left, int top) {
    return [&, left, top](int x, int y) { return shown(big.palette[1 + ((x + left) / 10 + (y + top) / 10) % 3]); };
  };
  auto small_shown = [&](int x, int y) { return shown(x < 20 && y < 20 ? small.palette[4] : small.palette[0]); };

  // The window's title, as the window system has it.
  auto titled = [&](const std::string& want) {
    SDL_Window* window = dynamic_cast<SdlScreen&>(*sdl).window();
    const std::string title = window != nullptr ? SDL_GetWindowTitle(window) : "";
    EXPECT_EQ(title, want);
    return title == want;
  };

  ScriptedSdlScreen screen(
      *sdl, {
                {[&] { return screen_shows(big_at(0, 0)) && titled("TEXDUMP - BIG.BM - 330 x 210 - view 0, 0"); },
                 SDL_SCANCODE_END, SDLK_END},
                {[&] { return screen_shows(big_at(10, 10)) && titled("TEXDUMP - BIG.BM - 330 x 210 - view 10, 10"); },
                 SDL_SCANCODE_SPACE, SDLK_SPACE},
                {[&] { return screen_shows(small_shown); }, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE},
            });
  StringConsole console;
  Viewer viewer(ViewerTool::texdump, console, &screen);
  EXPECT_EQ(viewer.show_picture(big, "BIG.BM"), ViewOutcome::next);
  EXPECT_EQ(viewer.show_picture(small, "SMALL.BM"), ViewOutcome::quit);
  EXPECT_EQ(screen.failed_checks(), 0);
  EXPECT_FALSE(viewer.graphics_active());
  EXPECT_EQ(console.text(), "");

  // Closing the window ends the viewing: texdump ends as with Esc; sprdump
  // goes on with its run and shows no further cell. Alt+F4 closes it, also
  // where no window manager takes it first.
  ScriptedSdlScreen closing(*sdl, {});
  Viewer texdump(ViewerTool::texdump, console, &closing);
  EXPECT_EQ(texdump.show_picture(small, "SMALL.BM"), ViewOutcome::quit);
  EXPECT_FALSE(texdump.graphics_active());
  ScriptedSdlScreen alt_f4(
      *sdl, {{[&] { return screen_shows(small_shown) && titled("SPRDUMP - ORC.WAX - cell 3 of 12 - 20 x 20"); },
              SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT}});
  Viewer sprites(ViewerTool::sprdump, console, &alt_f4);
  EXPECT_EQ(sprites.show_picture(small, "ORC.WAX", {"cell", 3, 12}), ViewOutcome::next);
  EXPECT_FALSE(sprites.graphics_active());
  EXPECT_EQ(sprites.show_picture(big, "ORC.WAX", {"cell", 4, 12}), ViewOutcome::next);
  EXPECT_EQ(alt_f4.waits(), 1);
  EXPECT_EQ(alt_f4.failed_checks(), 0);
  EXPECT_FALSE(sprites.graphics_active());
  EXPECT_EQ(console.text(), "");
}

}  // namespace
}  // namespace kit
