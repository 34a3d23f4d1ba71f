#include "view/viewer.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/names.h"

namespace kit {

Viewer::Viewer(ViewerTool tool, Console& console, Screen* screen)
    : tool_(tool), console_(console), screen_(screen), memory_(kScreenBytes, 0) {}

bool Viewer::screen_usable() {
  if (screen_ != nullptr) return true;
  if (!notice_written_) {
    console_.line(kNoDisplayNotice);
    notice_written_ = true;
  }
  return false;
}

void Viewer::enter_graphics() {
  if (!screen_usable()) return;
  if (!graphics_active_) {
    if (!screen_->open()) {
      // A window that cannot be created is no display either: say so once
      // and show nothing more for the rest of the run.
      screen_ = nullptr;
      (void)screen_usable();
      return;
    }
    graphics_active_ = true;
    std::fill(memory_.begin(), memory_.end(), uint8_t{0});  // a new screen is blank
  } else if (tool_ == ViewerTool::texdump) {
    std::fill(memory_.begin(), memory_.end(), uint8_t{0});
  }
}

void Viewer::leave_graphics() {
  if (!graphics_active_) return;
  graphics_active_ = false;
  if (screen_ != nullptr) screen_->close();
}

// The colour registers hold 6-bit components: the picture's 8-bit ones lose
// their two low bits, as they would on the VGA.
void Viewer::set_screen_palette(const Picture& picture) {
  DacTable dac{};
  for (size_t i = 0; i < picture.palette.size(); ++i) {
    dac[3 * i] = uint8_t(picture.palette[i].red >> 2);
    dac[3 * i + 1] = uint8_t(picture.palette[i].green >> 2);
    dac[3 * i + 2] = uint8_t(picture.palette[i].blue >> 2);
  }
  screen_->set_palette(dac);
}

// Copies the part of the picture that the window shows to the top-left corner
// of the screen. Image line t (from the top) is stored as row height - 1 - t.
void Viewer::draw_window(const Picture& picture, int view_left, int view_top) {
  const int width = picture.width;
  const int height = picture.height;
  const int w = std::min(std::max(width - view_left, 0), kScreenWidth);
  const int h = std::min(std::max(height - view_top, 0), kScreenHeight);
  for (int r = 0; r < h; ++r) {
    const size_t row = size_t(height - 1 - (view_top + r));
    const size_t start = row * size_t(width) + size_t(view_left);
    // A picture whose pixel store is shorter than its size says shows
    // nothing of the missing lines.
    if (start + size_t(w) > picture.pixels.size()) continue;
    std::copy_n(picture.pixels.data() + start, w, memory_.data() + size_t(r) * kScreenWidth);
  }
}

// sprdump does not clear the whole screen between pictures: it clears what
// is left of the previous picture outside the new one, that is the previous
// picture's area on the screen minus the new picture's area.
void Viewer::clear_leftovers(const Picture& picture) {
  const int old_w = std::min(previous_width_, kScreenWidth);
  const int old_h = std::min(previous_height_, kScreenHeight);
  const int new_w = std::min(int(picture.width), kScreenWidth);
  const int new_h = std::min(int(picture.height), kScreenHeight);
  for (int r = 0; r < old_h; ++r) {
    const int from = r < new_h ? new_w : 0;
    if (from >= old_w) continue;
    uint8_t* line = memory_.data() + size_t(r) * kScreenWidth;
    std::fill(line + from, line + old_w, uint8_t{0});
  }
  previous_width_ = picture.width;
  previous_height_ = picture.height;
}

namespace {

// The window title up to the view: the program, the file, the picture's
// place in it and its size.
std::string title_heading(ViewerTool tool, std::string_view file_name, PlaceInFile place, const Picture& picture) {
  std::string title = tool == ViewerTool::texdump ? "TEXDUMP - " : "SPRDUMP - ";
  title += file_name.substr(directory_of(file_name).size());
  if (!place.what.empty()) {
    title += " - ";
    title += place.what;
    title += " " + std::to_string(place.number) + " of " + std::to_string(place.count);
  }
  title += " - " + std::to_string(picture.width) + " x " + std::to_string(picture.height);
  return title;
}

}  // namespace

// Only a picture larger than the screen can be moved: its title says where
// the window is.
void Viewer::present(const std::string& heading, const Picture& picture, int view_left, int view_top) {
  if (picture.width <= kScreenWidth && picture.height <= kScreenHeight) {
    screen_->present(memory_, heading);
    return;
  }
  screen_->present(memory_, heading + " - view " + std::to_string(view_left) + ", " + std::to_string(view_top));
}

ViewOutcome Viewer::show_picture(const Picture& picture, std::string_view file_name, PlaceInFile place) {
  if (window_closed_) return tool_ == ViewerTool::texdump ? ViewOutcome::quit : ViewOutcome::next;
  if (!screen_usable()) return ViewOutcome::no_display;

  // Positions are worked out in int, so no sum below can wrap around even for
  // a picture 65535 lines tall.
  const int width = picture.width;
  const int height = picture.height;
  const bool wide = width > kScreenWidth;
  const bool tall = height > kScreenHeight;
  int view_left = 0;
  int view_top = 0;

  if (tool_ == ViewerTool::sprdump) clear_leftovers(picture);
  enter_graphics();
  if (!graphics_active_) return ViewOutcome::no_display;  // the window could not be opened
  set_screen_palette(picture);
  draw_window(picture, view_left, view_top);
  const std::string heading = title_heading(tool_, file_name, place, picture);
  present(heading, picture, view_left, view_top);

  for (;;) {
    const std::optional<Key> pressed = screen_->wait_key();
    if (!pressed) {
      // The window was closed: the viewing ends (texdump: as Esc).
      window_closed_ = true;
      leave_graphics();
      return tool_ == ViewerTool::texdump ? ViewOutcome::quit : ViewOutcome::next;
    }
    const Key key = *pressed;
    bool movement = true;
    switch (key.scan) {
      case keys::kHome:
        view_left = 0;
        view_top = 0;
        break;
      case keys::kUp:
        if (view_top > 0) --view_top;
        break;
      case keys::kPageUp:
        view_top = view_top > kScreenHeight ? view_top - kScreenHeight : 0;
        break;
      case keys::kLeft:
        if (view_left > 0) --view_left;
        break;
      case keys::kRight:
        if (wide && view_left + kScreenWidth < width) ++view_left;
        break;
      case keys::kEnd:
        if (tall) view_top = height - kScreenHeight;
        if (wide) view_left = width - kScreenWidth;
        break;
      case keys::kDown:
        if (tall && view_top < height - kScreenHeight) ++view_top;
        break;
      case keys::kPageDown:
        if (tall) {
          view_top = view_top + 2 * kScreenHeight < height ? view_top + kScreenHeight : height - kScreenHeight;
        }
        break;
      default:
        movement = false;
        break;
    }
    if (movement) {
      draw_window(picture, view_left, view_top);
      present(heading, picture, view_left, view_top);
    }

    if (tool_ == ViewerTool::sprdump && key.character == keys::kCtrlCChar) {
      leave_graphics();
      console_.line("Terminated");
      return ViewOutcome::terminated;
    }
    if (key.character == keys::kEscChar) {
      if (tool_ == ViewerTool::texdump) {
        leave_graphics();
        return ViewOutcome::quit;
      }
      return ViewOutcome::next;
    }
    if (key.character == keys::kSpaceChar || key.character == keys::kEnterChar) {
      return ViewOutcome::next;
    }
  }
}

}  // namespace kit
