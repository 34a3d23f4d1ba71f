// The FME frame builder: one picture, converted to a palette when one is
// named, into one sprite frame placed by its insertion offsets.
#include "texpack/fme_builder.h"

#include "formats/fme.h"

namespace kit {

bool build_fme(TexpackContext& ctx, Feed& feed, FmeRequest request) {
  Output out(ctx, feed, std::move(request.output), ".fme");
  if (feed.output_first() && !out.create()) return out.fail();
  const CommandRecord& line = feed.next_line();
  FmeOptions options = FmeOptions::from_switches(line.switches);
  ctx.conversion.light_colours = line.has_switch('L');
  ctx.conversion.solid = line.has_switch('S');
  const std::string palette = line.fields[1];
  if (!load_picture_file(ctx, line.fields[0], palette)) return out.fail();
  options.x_shift = request.x_shift.value_or(default_x_shift(ctx.picture.width));
  options.y_shift = request.y_shift.value_or(default_y_shift(ctx.picture.height));
  SeeThrough see_through;
  if (!palette.empty() &&
      !apply_palette_file(ctx.rt, ctx.picture, palette, ".pal", ctx.target_palette, ctx.conversion, &see_through)) {
    return out.fail();
  }
  warn_see_through(ctx, feed, see_through, out.name());
  if (!out.create() || !write_fme(ctx.rt, out.file(), ctx.picture, options)) return out.fail();
  return out.finish();
}

}  // namespace kit
