// The BM texture builder: one picture, converted to a palette when one is
// named, into one BM texture.
#include "texpack/bm_builder.h"

#include "formats/bm.h"

namespace kit {

bool build_bm(TexpackContext& ctx, Feed& feed, std::string output) {
  Output out(ctx, feed, std::move(output), ".bm");
  if (feed.output_first() && !out.create()) return out.fail();
  const CommandRecord& line = feed.next_line();
  ctx.conversion.light_colours = line.has_switch('L');
  ctx.conversion.solid = line.has_switch('S');
  const BmOptions options = BmOptions::from_switches(line.switches);
  const std::string palette = line.fields[1];
  SeeThrough see_through;
  if (!load_picture_file(ctx, line.fields[0], palette) ||
      (!palette.empty() &&
       !apply_palette_file(ctx.rt, ctx.picture, palette, ".pal", ctx.target_palette, ctx.conversion, &see_through))) {
    return out.fail();
  }
  if (options.transparent) warn_see_through(ctx, feed, see_through, out.name());
  if (!out.create() || !write_bm(ctx.rt, options, ctx.picture, out.file())) return out.fail();
  return out.finish();
}

}  // namespace kit
