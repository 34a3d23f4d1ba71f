/*
 * Makes the host screen and the viewer on the first picture shown (the screen may be null when no
 * display opens) and reuses both afterwards.
 */
#include "view/display.h"

#include "view/screen.h"

namespace kit {

ViewOutcome DisplayViewer::show_picture(const Picture& picture, std::string_view file_name, PlaceInFile place) {
  if (!viewer_) {
    screen_ = make_host_screen();
    viewer_.emplace(tool_, console_, screen_.get());
  }
  return viewer_->show_picture(picture, file_name, place);
}

}  // namespace kit
