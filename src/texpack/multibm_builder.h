// The multiple BM builder: the frames of an animated texture or the states of
// a switch texture, each from its own picture line.
#pragma once

#include <cstdint>
#include <string>

#include "texpack/builder.h"

namespace kit {

struct MultipleBmRequest {
  std::string output;  // ".bm" by default
  uint16_t members = 0;
  uint16_t rate = 0;  // frames a second, 0 for a switch; the file keeps the low 8 bits
};

// Builds the texture from the feed's next `members` picture lines: the
// picture, a palette to convert it to, and the switches T (transparent), L
// and S (conversion settings, kept for later commands). Members are always
// plain: a compression asked for is said and left out, and the run then has
// not done all it was asked. The makefile's ANIMATED and SWITCH.
[[nodiscard]] bool build_multiple_bm(TexpackContext& ctx, Feed& feed, MultipleBmRequest request);

}  // namespace kit
