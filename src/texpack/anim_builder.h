// The ANIM animation builder: one DELT picture per frame, each from its own
// picture line.
#pragma once

#include <cstdint>
#include <string>

#include "texpack/builder.h"

namespace kit {

struct AnimRequest {
  std::string output;  // ".anm" by default
  uint16_t frames = 0;
};

// Builds the animation from the feed's next `frames` picture lines, each as
// a DELT picture's (delt_builder.h). The makefile's ANIM.
[[nodiscard]] bool build_anim(TexpackContext& ctx, Feed& feed, AnimRequest request);

}  // namespace kit
