// The picture screen of a kit built without SDL2 (configured with KIT_SDL2
// off, or where SDL2's development files were not found): there is never a
// display, so the viewer takes its "no display" path.
#include "view/screen.h"

#include <memory>

namespace kit {

std::unique_ptr<Screen> make_host_screen() { return nullptr; }

}  // namespace kit
