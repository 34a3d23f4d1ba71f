// Writing a Picture as a 256-colour BMP or PCX file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/file.h"
#include "image/picture.h"

namespace kit {

enum class PictureKind { bmp, pcx, png };

// Writes the picture into a file the caller created; false after "Write fault".
[[nodiscard]] bool write_bmp(RunContext& rt, File& f, const Picture& picture);
[[nodiscard]] bool write_pcx(RunContext& rt, File& f, const Picture& picture);
// write_bmp, write_pcx or write_png; with `saving_line` it first writes "Saving <name>"
// and eight blanks ended by a carriage return alone (the extractor's progress).
[[nodiscard]] bool save_picture(RunContext& rt, File& f, const Picture& picture, PictureKind kind, bool saving_line);

// save_picture into an output the caller created, which then takes the place
// of its target (finish_output). An output that could not be written or put
// in place is deleted; false then.
[[nodiscard]] bool save_picture_output(RunContext& rt, File& f, const Picture& picture, PictureKind kind,
                                       bool saving_line);

size_t bmp_row_stride(uint32_t width);
// PCX run coding of one line; returns the bytes written to `destination`,
// which must hold 2 * count bytes.
size_t encode_pcx_line(const uint8_t* source, size_t count, uint8_t* destination);

}  // namespace kit
