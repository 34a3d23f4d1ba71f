// The BSDs and other POSIX systems: the plain ways (system_plain.cc), and
// windows through an X11 or Wayland display server.
#include "common/posix_system.h"

namespace kit::posix_system {

bool windows_need_display_server() { return true; }

}  // namespace kit::posix_system
