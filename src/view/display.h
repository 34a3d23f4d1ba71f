// The viewer on the real display, reached only when a picture is first
// shown, so that runs that show nothing never touch the window system.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "view/screen.h"
#include "view/viewer.h"

namespace kit {

class DisplayViewer {
 public:
  DisplayViewer(ViewerTool tool, Console& console) : tool_(tool), console_(console) {}

  // `no_display` when nothing can be shown: there is no display, or it
  // would not open a window (the notice is written once, on the first call).
  [[nodiscard]] ViewOutcome show_picture(const Picture& picture, std::string_view file_name, PlaceInFile place = {});
  void leave_graphics() {
    if (viewer_) viewer_->leave_graphics();
  }

 private:
  ViewerTool tool_;
  Console& console_;
  std::unique_ptr<Screen> screen_;
  std::optional<Viewer> viewer_;
};

}  // namespace kit
