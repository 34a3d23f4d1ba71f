// The DELT picture builder: one picture into one delta picture; and the
// palette step of delta pictures, which animations share.
#pragma once

#include <string>

#include "texpack/builder.h"

namespace kit {

// Builds the picture `output` (".dlt" by default) from the feed's picture
// line: the picture, a palette (".plt") to convert it to, and the switch S.
// The background colour is the context's. The command line's DELT job and
// the makefile's DELT.
[[nodiscard]] bool build_delt(TexpackContext& ctx, Feed& feed, std::string output);

// The conversion settings of a delta picture's line: light colours and
// colour 0 allowed, the background colour kept out with /S. They stay for
// later commands of the run.
void set_delt_conversion(TexpackContext& ctx, const CommandRecord& line);

// The palette step of delta pictures: none without a palette; else the
// palette (".plt") is loaded and the picture converted to it. False after a
// report.
[[nodiscard]] bool convert_delt_picture(TexpackContext& ctx, const std::string& palette);

}  // namespace kit
