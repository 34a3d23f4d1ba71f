// FME frames back into pictures: the frame's cell into one picture, and the
// FRAME block that rebuilds the frame with its insertion point.
#include <cstdint>
#include <string>

#include "formats/fme.h"
#include "texdump/makefile_writer.h"
#include "texdump/texdump.h"

namespace kit {

bool dump_fme(TexdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  File in(rt);
  if (!open_input(rt, in, ctx.record.fields[0], ".fme")) return false;
  FmeOptions options;
  if (!read_fme(rt, in, ctx.picture, options)) return false;
  // Shown before the picture file is created, so that Esc leaves no empty
  // file behind.
  if (!ctx.set_palette(".pal")) return false;
  std::string name = output_picture_name(ctx);
  if (!ctx.output_typed && !made_up_names_are_free(ctx, {name})) return false;
  if (!view_picture(ctx, in)) return false;
  if (!save_output_picture(ctx, name)) return false;
  if (ctx.write_makefile) {
    // Shifts that put the cell's bottom centre on the insertion point are
    // left out. A lone number is read back as the x shift, so a y shift is
    // always written together with the x shift.
    const int64_t x = options.x_shift;
    const int64_t y = options.y_shift;
    const bool write_y = -y != ctx.picture.height;
    const bool write_x = write_y || -2 * x != ctx.picture.width;
    std::string line = "FRAME " + whole_file_part(ctx.record.fields[0]);
    if (write_x) line += " " + std::to_string(x);
    if (write_y) line += " " + std::to_string(y);
    ctx.makefile.head();
    ctx.makefile.line(line);
    ctx.makefile.line(picture_line(name, options.compressed ? "" : " /u ", ctx.palette_name));
    ctx.makefile.line("");
  }
  return true;
}

}  // namespace kit
