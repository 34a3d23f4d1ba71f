// PCX pictures (version 5, 8 bits, one plane): the probe, the reader and the
// writer with its line coder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/codec.h"
#include "common/file.h"
#include "image/picture.h"

namespace kit {

// True when the file begins with the PCX signature of version 5 (10, 5).
// Leaves the position where it was.
[[nodiscard]] bool has_pcx_signature(File& f);

// Reads a 256-colour PCX with its palette at the end of the file. False
// after a message.
[[nodiscard]] bool read_pcx(RunContext& rt, File& f, Picture& picture);

// Writes the picture as a PCX into a file the caller created; false after
// "Write fault".
[[nodiscard]] bool write_pcx(RunContext& rt, File& f, const Picture& picture);

// PCX run coding of one line; returns the bytes written to `destination`,
// which must hold 2 * count bytes.
size_t encode_pcx_line(const uint8_t* source, size_t count, uint8_t* destination);

}  // namespace kit
