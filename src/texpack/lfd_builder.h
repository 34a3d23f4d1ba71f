// The LFD resource file builder: member files packed into one LFD.
#pragma once

#include <cstdint>
#include <string>

#include "texpack/builder.h"

namespace kit {

struct LfdRequest {
  std::string output;  // ".lfd" by default
  uint32_t members = 0;
};

// Builds the LFD from the feed's next `members` member lines: the member
// file (no default extension) and its four-character type, which may be left
// out where the extension gives it. The makefile's LFD.
[[nodiscard]] bool build_lfd(TexpackContext& ctx, Feed& feed, LfdRequest request);

}  // namespace kit
