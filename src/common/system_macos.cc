// macOS: the plain ways (system_plain.cc), and windows drawn without a
// display server.
#include "common/posix_system.h"

namespace kit::posix_system {

bool windows_need_display_server() { return false; }

}  // namespace kit::posix_system
