// FME frames: the single FME job of the command line and the FRAME command.
#include "codecs/bmp_pcx_read.h"
#include "formats/fme.h"
#include "texpack/jobs.h"
#include "texpack/makefile.h"

namespace kit {

bool run_fme_job(TexpackContext& ctx) {
  const std::string* file = ctx.record.fields;
  FmeOptions options = FmeOptions::from_switches(ctx.record.switches);
  if (!load_input_picture(ctx, file[0], file[2])) return false;
  SeeThrough see_through;
  if (!file[2].empty() &&
      !apply_palette_file(ctx.rt, ctx.picture, file[2], ".pal", ctx.target_palette, ctx.conversion, &see_through)) {
    return false;
  }
  warn_see_through(ctx, see_through, prefixed_name(ctx.rt.outdir, file[1], ".fme"));
  options.x_shift = default_x_shift(ctx.picture.width);
  options.y_shift = default_y_shift(ctx.picture.height);
  File out(ctx.rt);
  if (!create_output(ctx.rt, out, file[1], ".fme")) return false;
  if (!write_fme(ctx.rt, out, ctx.picture, options)) {
    delete_output(out);
    return false;
  }
  return finish_output(out);
}

// FRAME <frame> [xshift [yshift]], then the picture line:
// <picture> [palette] [/U /L /S]
bool frame_command(MakefileRun& run) {
  TexpackContext& ctx = run.ctx;
  MakefileReader& reader = run.reader;
  const std::string output = run.record().fields[1];
  std::optional<int32_t> shift[2];
  const char* const bad[2] = {"Bad xshift value: ", "Bad yshift value: "};
  for (int i = 0; i < 2; ++i) {
    const std::string& text = run.record().fields[2 + i];
    if (text.empty()) continue;
    shift[i] = read_number(text);
    if (!shift[i]) {
      // The frame is still written, with the default shift, but not as asked.
      reader.report_syntax(bad[i] + text);
      ctx.failed = true;
    }
  }
  if (!create_output(run.rt(), run.output, output, ".fme")) return failed_at_line(reader);
  run.read_command_line();
  const CommandRecord& r = run.record();
  FmeOptions options = FmeOptions::from_switches(r.switches);
  ctx.conversion.light_colours = r.has_switch('L');
  ctx.conversion.solid = r.has_switch('S');
  const std::string palette = r.fields[1];
  if (!open_input(run.rt(), run.input, r.fields[0], ".bmp") ||
      !load_picture(run.rt(), run.input, ctx.picture, ctx.force_pcx, true_colour_for(palette))) {
    return failed_at_line(reader);
  }
  options.x_shift = shift[0].value_or(default_x_shift(ctx.picture.width));
  options.y_shift = shift[1].value_or(default_y_shift(ctx.picture.height));
  SeeThrough see_through;
  if (!palette.empty() &&
      !apply_palette_file(run.rt(), ctx.picture, palette, ".pal", ctx.target_palette, ctx.conversion, &see_through)) {
    return failed_at_line(reader);
  }
  warn_see_through(ctx, see_through, run.output.name());
  if (!write_fme(run.rt(), run.output, ctx.picture, options)) return failed_at_line(reader);
  return true;
}

}  // namespace kit
