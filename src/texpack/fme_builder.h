// The FME frame builder: one picture into one sprite frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "texpack/builder.h"

namespace kit {

struct FmeRequest {
  std::string output;  // ".fme" by default
  // The insertion offsets; by default the cell's bottom centre sits on the
  // insertion point.
  std::optional<int32_t> x_shift, y_shift;
};

// Builds the frame from the feed's picture line: the picture, a palette to
// convert it to, and the switches U (uncompressed), L and S (conversion
// settings, kept for later commands). The command line's FME job and the
// makefile's FRAME.
[[nodiscard]] bool build_fme(TexpackContext& ctx, Feed& feed, FmeRequest request);

}  // namespace kit
