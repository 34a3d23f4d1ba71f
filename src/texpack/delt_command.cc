// DELT pictures: the single DELT job of the command line.
#include "texpack/jobs.h"

namespace kit {

bool run_delt_job(TexpackContext& ctx) {
  ctx.rt.console.line("DELT output is not available in this version of TEXPACK");
  return false;
}

}  // namespace kit
