// The jobs texpack runs from its command line. Each reports its own failures
// and returns false when the job was not done.
#pragma once

#include <string>

#include "texpack/texpack.h"

namespace kit {

[[nodiscard]] bool run_bm_job(TexpackContext& ctx);
[[nodiscard]] bool run_fme_job(TexpackContext& ctx);
[[nodiscard]] bool run_delt_job(TexpackContext& ctx);
[[nodiscard]] bool run_makefile_job(TexpackContext& ctx, const std::string& name);

}  // namespace kit
