// ANIM animations back into pictures: every frame into a numbered picture,
// and the ANIM command with one line per frame that rebuilds the animation.
#include <string>
#include <vector>

#include "formats/anim.h"
#include "texdump/makefile_writer.h"
#include "texdump/texdump.h"

namespace kit {

// Frames are named after the output name: its directory, the first five
// characters of its base name and the frame's number. Frames from the 257th
// on keep numbers of their own (256, 257, ... and from 1000 on four or five
// digits), so no frame's picture overwrites an earlier one's; the makefile
// says so in a comment line ahead of the ANIM command.
bool dump_anim(TexdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  File in(rt);
  if (!open_input(rt, in, ctx.record.fields[0], ".anm")) return false;
  if (!ctx.set_palette(".pal")) return false;
  AnimReader reader(rt, in);
  if (!reader.read_frame_count()) return false;
  const int frames = reader.frame_count();
  const std::string prefix = anim_frame_prefix(ctx.output_name);
  std::vector<std::string> names;
  for (int i = 0; i < frames; ++i) names.push_back(anim_frame_name(prefix, unsigned(i), ctx.output_extension));
  if (!made_up_names_are_free(ctx, names)) return false;
  if (ctx.write_makefile) {
    ctx.makefile.head();
    if (frames > 256) {
      ctx.makefile.line("#" + std::to_string(frames) + " frames: from " +
                        whole_file_part(anim_frame_name(prefix, 256, ctx.output_extension)) +
                        " on the numbers go on instead of starting again at 000");
    }
    ctx.makefile.line("ANIM " + whole_file_part(ctx.record.fields[0]) + " " + std::to_string(frames));
  }
  // Every frame takes at least its length field from the file, and the
  // reader only moves forward, so a damaged count ends at the file's end.
  for (int i = 0; i < frames; ++i) {
    if (!reader.decode_next_frame(ctx.picture, ctx.background_colour)) return false;
    std::string name = names[size_t(i)];
    if (!view_picture(ctx, in, {"frame", size_t(i), size_t(frames)})) return false;
    if (!save_numbered_picture(ctx, name)) return false;
    if (ctx.write_makefile) {
      ctx.makefile.line(picture_line(name, "", ctx.palette_name) + background_switch(ctx.background_colour));
    }
  }
  return true;
}

}  // namespace kit
