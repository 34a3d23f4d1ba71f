// DELT pictures back into pictures: the DELT into one picture, and the DELT
// command that rebuilds it.
#include <string>

#include "formats/delt.h"
#include "texdump/makefile_writer.h"
#include "texdump/texdump.h"

namespace kit {

bool dump_delt(TexdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  File in(rt);
  if (!open_input(rt, in, ctx.record.fields[0], ".dlt")) return false;
  if (!decode_delt(rt, in, ctx.picture, in.size(), ctx.background_colour)) return false;
  // The palette is settled only once the picture has decoded.
  if (!ctx.set_palette(".plt")) return false;
  // Shown before the picture file is created, so that Esc leaves no empty
  // file behind. Without output files the makefile names the picture the
  // run would have written, so that the line still reads as a picture line.
  std::string name = output_picture_name(ctx);
  if (!ctx.output_typed && !made_up_names_are_free(ctx, {name})) return false;
  if (!view_picture(ctx, in)) return false;
  if (!save_output_picture(ctx, name)) return false;
  if (ctx.write_makefile) {
    ctx.makefile.head();
    ctx.makefile.line("DELT " + whole_file_part(ctx.record.fields[0]));
    ctx.makefile.line(picture_line(name, "", ctx.palette_name) + background_switch(ctx.background_colour));
  }
  return true;
}

}  // namespace kit
