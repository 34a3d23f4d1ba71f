// The DELT picture builder: one picture, converted to a palette when one is
// named, into one delta picture that stores only what differs from the
// background colour.
#include "texpack/delt_builder.h"

#include "formats/delt.h"
#include "image/palette_file.h"

namespace kit {

void set_delt_conversion(TexpackContext& ctx, const CommandRecord& line) {
  ctx.conversion.light_colours = true;
  ctx.conversion.solid = false;
  ctx.conversion.exclude_background = line.has_switch('S');
}

bool convert_delt_picture(TexpackContext& ctx, const std::string& palette) {
  if (palette.empty()) return true;
  if (!load_palette(ctx.rt, palette, ".plt", ctx.target_palette, PltRange::full_required)) return false;
  convert_to_palette(ctx.rt.console, ctx.picture, ctx.target_palette, ctx.conversion);
  return true;
}

bool build_delt(TexpackContext& ctx, Feed& feed, std::string output) {
  Output out(ctx, feed, std::move(output), ".dlt");
  if (feed.output_first() && !out.create()) return out.fail();
  const CommandRecord& line = feed.next_line();
  set_delt_conversion(ctx, line);
  const std::string palette = line.fields[1];
  if (!load_picture_file(ctx, line.fields[0], palette) || !convert_delt_picture(ctx, palette)) return out.fail();
  if (!out.create()) return out.fail();
  ctx.rt.console.line("Writing " + out.name());
  if (!write_delt(ctx.rt, out.file(), ctx.picture, ctx.conversion.background_colour)) return out.fail();
  return out.finish();
}

}  // namespace kit
