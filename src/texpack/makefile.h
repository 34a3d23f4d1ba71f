// texpack's makefile interpreter: runs every block of a makefile. A block's
// first line names the command and its output; the builder of that kind of
// output reads the block's further lines, and a failed block is read on to
// its end so that the next block starts where it should.
#pragma once

#include <string>

#include "texpack/texpack.h"

namespace kit {

// Runs the named makefile; false when it could not be opened or when any of
// its commands failed.
[[nodiscard]] bool run_makefile(TexpackContext& ctx, const std::string& name);

}  // namespace kit
