// The ANIM animation builder: a numbered series of DELT pictures, one per
// picture line, each converted as a DELT picture is.
#include "texpack/anim_builder.h"

#include "formats/anim.h"
#include "texpack/delt_builder.h"

namespace kit {

bool build_anim(TexpackContext& ctx, Feed& feed, AnimRequest request) {
  Output out(ctx, feed, std::move(request.output), ".anm");
  if (!out.create()) return out.fail();
  ctx.rt.console.line("Writing " + out.name());
  AnimWriter anim(out.file(), int16_t(request.frames));
  for (uint32_t i = 0; i < request.frames; ++i) {
    // The animation's own writes are checked before the next picture is
    // read, so that a refused write is reported against the animation.
    if (!anim.written()) return out.fail();
    const CommandRecord& line = feed.next_line();
    set_delt_conversion(ctx, line);
    const std::string palette = line.fields[1];
    PictureFile picture(ctx);
    if (!picture.open(line.fields[0])) return out.fail();
    ctx.rt.console.write("Adding " + picture.name());
    if (!picture.load(palette)) return out.fail();
    ctx.rt.console.line();
    if (!convert_delt_picture(ctx, palette)) return out.fail();
    // The frame is written once its picture is in hand.
    if (!anim.add(ctx.picture, ctx.conversion.background_colour)) return out.fail();
  }
  // The last test of the animation's writes adds no line number.
  if (!anim.written()) return out.fail_reported();
  return out.finish();
}

}  // namespace kit
