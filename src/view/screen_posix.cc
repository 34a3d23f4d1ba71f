#include "common/host.h"
#include "view/screen.h"
#include "view/screen_sdl.h"

namespace kit {

std::unique_ptr<Screen> make_host_screen() {
  // Without a display server there is nothing to probe: asking SDL would
  // only print its drivers' complaints.
  if (host_lacks_display()) return nullptr;
  return make_sdl_screen();
}

}  // namespace kit
