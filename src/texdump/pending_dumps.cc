// Stand-ins for the input kinds this version cannot take apart yet.
#include "texdump/texdump.h"

namespace kit {

namespace {

bool not_available(TexdumpContext& ctx, const char* kind) {
  ctx.rt.console.line(std::string(kind) + " input is not available in this version");
  return false;
}

}  // namespace

bool dump_delt(TexdumpContext& ctx) { return not_available(ctx, "DELT"); }
bool dump_anim(TexdumpContext& ctx) { return not_available(ctx, "ANIM"); }

}  // namespace kit
