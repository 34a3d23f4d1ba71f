// DELT pictures and ANIM animations back into pictures, with the makefile
// lines from which texpack's DELT and ANIM commands rebuild them.
#include <string>

#include "common/names.h"
#include "formats/anim.h"
#include "formats/delt.h"
#include "texdump/texdump.h"

namespace kit {

std::string whole_file_part(std::string_view name) {
  const std::string_view last = name.substr(directory_of(name).size());
  const std::string extension = extension_of(last);
  return lower_string(last.substr(0, last.size() - extension.size())) + extension;
}

namespace {

// The end of a picture line: the palette, and the background colour when it
// is not 0. texpack reads " /0=" as a switch only; the colour of a rebuild
// is the one on its own command line.
std::string picture_line_tail(const TexdumpContext& ctx) {
  std::string tail = " " + whole_file_part(ctx.palette_name);
  if (ctx.background_colour != 0) tail += " /0=" + std::to_string(ctx.background_colour);
  return tail;
}

}  // namespace

bool dump_delt(TexdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  File in(rt);
  if (!open_input(rt, in, ctx.record.fields[0], ".dlt")) return false;
  if (!decode_delt(rt, in, ctx.picture, in.size(), ctx.background_colour)) return false;
  // The palette is settled only once the picture has decoded.
  ctx.set_palette(".plt");
  // Shown before the picture file is created, so that Esc leaves no empty
  // file behind. Without output files the makefile names the picture the
  // run would have written, so that the line still reads as a picture line.
  std::string name = prefixed_name(rt.outdir, ctx.output_name, ctx.output_extension);
  if (!ctx.output_typed && !made_up_names_are_free(ctx, {name})) return false;
  if (!view_picture(ctx, in)) return false;
  if (ctx.write_outputs) {
    File out(rt);
    if (!create_output(rt, out, ctx.output_name, ctx.output_extension)) return false;
    name = out.name();
    if (!save_picture_output(rt, out, ctx.picture, ctx.output_format, true)) return false;
  }
  if (ctx.write_makefile) {
    ctx.makefile_head();
    ctx.makefile_line("DELT " + whole_file_part(ctx.record.fields[0]));
    ctx.makefile_line(whole_file_part(name) + picture_line_tail(ctx));
  }
  return true;
}

// Frames are named after the output name: its directory, the first five
// characters of its base name and the frame's number. Frames from the 257th
// on keep numbers of their own (256, 257, ... and from 1000 on four or five
// digits), so no frame's picture overwrites an earlier one's; the makefile
// says so in a comment line ahead of the ANIM command.
bool dump_anim(TexdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  File in(rt);
  if (!open_input(rt, in, ctx.record.fields[0], ".anm")) return false;
  ctx.set_palette(".pal");
  AnimReader reader(rt, in);
  if (!reader.read_frame_count()) return false;
  const int frames = reader.frame_count();
  const std::string prefix = anim_frame_prefix(ctx.output_name);
  std::vector<std::string> names;
  for (int i = 0; i < frames; ++i) names.push_back(anim_frame_name(prefix, unsigned(i), ctx.output_extension));
  if (!made_up_names_are_free(ctx, names)) return false;
  if (ctx.write_makefile) {
    ctx.makefile_head();
    if (frames > 256) {
      ctx.makefile_line("#" + std::to_string(frames) + " frames: from " +
                        whole_file_part(anim_frame_name(prefix, 256, ctx.output_extension)) +
                        " on the numbers go on instead of starting again at 000");
    }
    ctx.makefile_line("ANIM " + whole_file_part(ctx.record.fields[0]) + " " + std::to_string(frames));
  }
  // Every frame takes at least its length field from the file, and the
  // reader only moves forward, so a damaged count ends at the file's end.
  for (int i = 0; i < frames; ++i) {
    if (!reader.decode_next_frame(ctx.picture, ctx.background_colour)) return false;
    std::string name = names[size_t(i)];
    if (!view_picture(ctx, in, {"frame", size_t(i), size_t(frames)})) return false;
    if (!save_numbered_picture(ctx, name)) return false;
    if (ctx.write_makefile) ctx.makefile_line(whole_file_part(name) + picture_line_tail(ctx));
  }
  return true;
}

}  // namespace kit
