// The multiple BM builder: one BM file of several textures, the frames of an
// animated texture shown at a frame rate or the states of a switch, each
// member from its own picture.
#include "texpack/multibm_builder.h"

#include "formats/bm.h"
#include "formats/multibm.h"
#include "image/palette_file.h"

namespace kit {

bool build_multiple_bm(TexpackContext& ctx, Feed& feed, MultipleBmRequest request) {
  RunContext& rt = ctx.rt;
  Output out(ctx, feed, std::move(request.output), ".bm");
  if (!out.create()) return out.fail();
  std::string line = "Writing " + out.name() + ":";
  if (request.rate != 0) {
    line += " Animated, " + std::to_string(request.members) + " frames, framerate=" + std::to_string(request.rate);
  } else {
    line += " Switch";
  }
  rt.console.line(line);

  MultipleBmWriter texture(out.file(), request.members, uint8_t(request.rate));
  for (uint16_t i = 0; i < request.members; ++i) {
    // The texture's own writes are checked before the next picture is read,
    // so that a refused write is reported against the texture.
    if (!texture.written()) return out.fail();
    const CommandRecord& r = feed.next_line();
    const BmOptions options = BmOptions::from_switches(r.switches);
    if (options.compression != 0) {
      // The member is written plain: the texture is made, but not as asked.
      feed.report_syntax("Multiple BM cannot be compresed");
      ctx.failed = true;
    }
    ctx.conversion.light_colours = r.has_switch('L');
    ctx.conversion.solid = r.has_switch('S');
    const std::string palette = r.fields[1];
    if (!load_picture_file(ctx, r.fields[0], palette)) return out.fail();
    if (!palette.empty()) {
      if (!load_palette(rt, palette, ".pal", ctx.target_palette, PltRange::full_required)) return out.fail();
      const SeeThrough see_through = convert_to_palette(rt.console, ctx.picture, ctx.target_palette, ctx.conversion);
      if (options.transparent) {
        warn_see_through(ctx, feed, see_through, out.name() + " (member " + std::to_string(i) + ")");
      }
    }
    // A member that could not be written fails the texture at once.
    if (!texture.add(ctx.picture, options.transparent)) return out.fail();
  }

  if (texture.finish() > kMultipleBmGameSize) rt.console.line("Warning! Multiple BM >64Kb - probably won't work");
  return out.finish();
}

}  // namespace kit
