// Reading 256-colour BMP and PCX pictures into a Picture.
#pragma once

#include "common/files.h"
#include "picture/picture.h"

namespace kit {

// Reads the open file as PCX when its name ends in ".pcx" (any case) or when
// `force_pcx` is set, as BMP otherwise. False after a message.
[[nodiscard]] bool load_picture(Runtime& rt, File& f, Picture& picture, bool force_pcx);
[[nodiscard]] bool read_bmp(Runtime& rt, File& f, Picture& picture);
[[nodiscard]] bool read_pcx(Runtime& rt, File& f, Picture& picture);

}  // namespace kit
