// The BM texture builder: one picture into one BM texture.
#pragma once

#include <string>

#include "texpack/builder.h"

namespace kit {

// Builds the texture `output` (".bm" by default) from the feed's picture
// line: the picture, a palette to convert it to, and the switches 1 and 2
// (compression), T (transparent), L and S (conversion settings, kept for
// later commands). The command line's BM job and the makefile's SIMPLE.
[[nodiscard]] bool build_bm(TexpackContext& ctx, Feed& feed, std::string output);

}  // namespace kit
