// The FILM script builder: the text form of a film script compiled into a
// FILM file.
#pragma once

#include <string>

#include "texpack/builder.h"

namespace kit {

// Compiles the feed's further lines (the length line, the blocks, up to
// ">END" or a line without tokens) into the film `output` (".flm" by
// default). The makefile's FILM.
[[nodiscard]] bool build_film(TexpackContext& ctx, Feed& feed, std::string output);

}  // namespace kit
