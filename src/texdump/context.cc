// The steps every kind of input shares: the picture's palette, the names the
// run makes up, showing a picture, saving it, and reporting an input that
// came up short.
#include "texdump/texdump.h"

#include "image/palette_file.h"

namespace kit {

bool TexdumpContext::set_palette(std::string_view default_ext) {
  if (!palette_name.empty() && load_palette(rt, palette_name, default_ext, picture.palette, PltRange::partial_ok)) {
    return true;
  }
  bool usable = true;
  if (!palette_name.empty()) {
    tracker.end_open_line();
    failed = true;
    usable = !write_outputs;
  }
  picture.palette = default_palette();
  palette_name.clear();
  return usable;
}

bool made_up_names_are_free(TexdumpContext& ctx, const std::vector<std::string>& names) {
  if (!ctx.write_outputs) return true;
  for (const std::string& name : names) {
    if (!made_up_name_is_free(ctx.rt, name)) return false;
  }
  return true;
}

std::string output_picture_name(const TexdumpContext& ctx) {
  return prefixed_name(ctx.rt.outdir, ctx.output_name, ctx.output_extension);
}

namespace {

// Saves the picture as `file` (`ext` added to a name without one).
bool save_as(TexdumpContext& ctx, const std::string& file, std::string_view ext, std::string& name) {
  if (!ctx.write_outputs) return true;
  File out(ctx.rt);
  if (!create_output(ctx.rt, out, file, ext)) return false;
  name = out.name();
  return save_picture_output(ctx.rt, out, ctx.picture, ctx.output_format, true);
}

}  // namespace

bool save_output_picture(TexdumpContext& ctx, std::string& name) {
  return save_as(ctx, ctx.output_name, ctx.output_extension, name);
}

bool save_numbered_picture(TexdumpContext& ctx, std::string& name) { return save_as(ctx, std::string(name), "", name); }

bool view_picture(TexdumpContext& ctx, const File& in, PlaceInFile place) {
  if (!ctx.show_pictures) return true;
  if (!ctx.show) {
    // No screen: the viewer's own "no display" path, said once.
    auto viewer = std::make_shared<Viewer>(ViewerTool::texdump, ctx.rt.console, nullptr);
    ctx.show = [viewer](const Picture& picture, std::string_view file_name, PlaceInFile at) {
      return viewer->show_picture(picture, file_name, at);
    };
  }
  const ViewOutcome outcome = ctx.show(ctx.picture, in.name(), place);
  if (outcome == ViewOutcome::no_display) ctx.failed = true;
  if (outcome != ViewOutcome::quit) return true;
  ctx.user_quit = true;
  if (ctx.leave_graphics) ctx.leave_graphics();
  return false;
}

bool report_input_fault(File& in, std::string_view text) {
  (void)io_failed(in);
  report_file_error(in.context(), text, in);
  return false;
}

}  // namespace kit
