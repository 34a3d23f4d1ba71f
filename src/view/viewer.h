// The picture viewer of texdump and sprdump: shows a decoded picture with its
// own palette through a 320 x 200 window that the cursor keys move, and
// reports which key ended the look so that the program can go on or stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "image/picture.h"
#include "view/screen.h"

namespace kit {

// The two programs differ in how the screen is cleared between pictures and
// in what Esc and Ctrl+C do. Closing the window (its close box, Alt+F4) ends
// the viewing in both: in texdump, where Esc ends the viewing and the run,
// it is Esc; in sprdump, where Esc only goes on to the next cell, the window
// closes and stays closed, no further picture is shown, and the run goes on
// with what it does besides showing (saving the cells, the makefile).
enum class ViewerTool { texdump, sprdump };

// Why show_picture returned.
enum class ViewOutcome {
  next,        // Space or Enter (and Esc in sprdump), or the viewing has ended in sprdump: go on with the run
  quit,        // Esc or the window closed in texdump: graphics are left; end the run, writing nothing
  terminated,  // Ctrl+C in sprdump: graphics are left and "Terminated" written; end the run
  no_display,  // nothing was shown: there is no display (the notice is written once)
};

// Where a picture shown lies in its file, for the window title: number
// `number` of the file's `count` `what`s ("cell 3 of 12"), numbered from 0
// as the pictures' names and the makefiles number them. An empty `what`: the
// file holds this one picture.
struct PlaceInFile {
  std::string_view what;
  size_t number = 0;
  size_t count = 0;
};

// How a program has a picture shown: the viewer's show_picture, or a stand-in
// in tests.
using ShowPicture = std::function<ViewOutcome(const Picture& picture, std::string_view file_name, PlaceInFile place)>;

// The line written, once, when pictures are to be shown but there is no
// screen to show them on.
inline constexpr std::string_view kNoDisplayNotice = "Pictures cannot be shown: no display could be opened";

// One per program run. The screen is not owned; null means there is no
// display, and then show_picture says so once and returns `no_display` at
// once, as it does when the screen's window cannot be opened.
class Viewer {
 public:
  Viewer(ViewerTool tool, Console& console, Screen* screen);
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Shows the picture from its top-left corner and waits for keys until one
  // ends the look. The window title names the program, the file the picture
  // comes from (without its directory), the picture's place in it and its
  // size, and where the window is when the picture is larger than the
  // screen: "SPRDUMP - ORC.WAX - cell 3 of 12 - 32 x 48". Once the user has
  // closed the window, returns at once without showing anything.
  [[nodiscard]] ViewOutcome show_picture(const Picture& picture, std::string_view file_name, PlaceInFile place = {});

  // Opens the picture screen when it is not open. texdump clears an open
  // screen; sprdump leaves it as it is (show_picture clears the leftovers).
  void enter_graphics();
  // Closes the picture screen if it is open; otherwise does nothing. texdump
  // calls it before every file error report and at the end of its run,
  // sprdump at the end of its run.
  void leave_graphics();

  bool graphics_active() const { return graphics_active_; }
  // The 320 x 200 colour indexes as last drawn, line 0 at the top.
  const std::vector<uint8_t>& screen_memory() const { return memory_; }

 private:
  bool screen_usable();
  void set_screen_palette(const Picture& picture);
  void draw_window(const Picture& picture, int view_left, int view_top);
  void clear_leftovers(const Picture& picture);
  void present(const std::string& heading, const Picture& picture, int view_left, int view_top);

  ViewerTool tool_;
  Console& console_;
  Screen* screen_;
  bool graphics_active_ = false;
  bool notice_written_ = false;
  bool window_closed_ = false;  // by the user: the viewing has ended
  // Width and height of the picture shown last (sprdump's clearing).
  int previous_width_ = kScreenWidth;
  int previous_height_ = kScreenHeight;
  std::vector<uint8_t> memory_;  // the screen's colour indexes
};

}  // namespace kit
