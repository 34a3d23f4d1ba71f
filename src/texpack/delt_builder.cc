// DELT pictures and ANIM animations: the single DELT job of the command line
// and the DELT and ANIM commands.
#include "codecs/bmp_pcx_read.h"
#include "formats/anim.h"
#include "formats/delt.h"
#include "image/palette.h"
#include "texpack/jobs.h"
#include "texpack/makefile.h"

namespace kit {

namespace {

// Delta pictures may use the light colours and index 0; /S keeps the
// background colour out. The setting stays for later commands of the run.
void set_delt_conversion(TexpackContext& ctx, const CommandRecord& line) {
  ctx.conversion.light_colours = true;
  ctx.conversion.solid = false;
  ctx.conversion.exclude_background = line.has_switch('S');
}

// The palette step of delta pictures: ".plt" by default.
[[nodiscard]] bool convert_delt_picture(TexpackContext& ctx, const std::string& palette) {
  if (palette.empty()) return true;
  if (!load_palette(ctx.rt, palette, ".plt", ctx.target_palette, PltRange::full_required)) return false;
  convert_to_palette(ctx.rt.console, ctx.picture, ctx.target_palette, ctx.conversion);
  return true;
}

}  // namespace

bool run_delt_job(TexpackContext& ctx) {
  const std::string* file = ctx.record.fields;
  set_delt_conversion(ctx, ctx.record);
  if (!load_input_picture(ctx, file[0], file[2]) || !convert_delt_picture(ctx, file[2])) return false;
  File out(ctx.rt);
  if (!create_output(ctx.rt, out, file[1], ".dlt")) return false;
  ctx.rt.console.line("Writing " + out.name());
  if (!write_delt(ctx.rt, out, ctx.picture, ctx.conversion.background_colour)) {
    delete_output(out);
    return false;
  }
  return finish_output(out);
}

// DELT <picture file>, then the picture line: <picture> [palette] [/S]
bool delt_command(MakefileRun& run) {
  TexpackContext& ctx = run.ctx;
  if (!create_output(run.rt(), run.output, run.record().fields[1], ".dlt")) return failed_at_line(run.reader);
  run.read_command_line();
  set_delt_conversion(ctx, run.record());
  const std::string palette = run.record().fields[1];
  if (!open_input(run.rt(), run.input, run.record().fields[0], ".bmp") ||
      !load_picture(run.rt(), run.input, ctx.picture, ctx.force_pcx, true_colour_for(palette)) ||
      !convert_delt_picture(ctx, palette)) {
    return failed_at_line(run.reader);
  }
  run.rt().console.line("Writing " + run.output.name());
  if (!write_delt(run.rt(), run.output, ctx.picture, ctx.conversion.background_colour)) {
    return failed_at_line(run.reader);
  }
  return true;
}

// ANIM <animation> <frames>, then one picture line per frame.
bool anim_command(MakefileRun& run) {
  TexpackContext& ctx = run.ctx;
  RunContext& rt = run.rt();
  const std::string count_text = run.record().fields[2];
  std::optional<int32_t> count_value = read_number(count_text);
  if (!count_value) return failed_with_syntax(run.reader, "Invalid number: " + count_text);
  // The count field holds 16 bits, and an animation without frames is none:
  // other counts are refused whole, not cut to their low bits.
  if (*count_value < 1 || *count_value > 65535)
    return failed_with_syntax(run.reader, "Bad number of frames: " + count_text);
  const uint16_t count = uint16_t(*count_value);
  if (!create_output(rt, run.output, run.record().fields[1], ".anm")) return failed_at_line(run.reader);
  File& out = run.output;
  rt.console.line("Writing " + out.name());
  AnimWriter anim(out, int16_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    // The animation's own writes are checked before the next picture is
    // read, so that a refused write is reported against the animation.
    if (!anim.written()) return failed_at_line(run.reader);
    run.read_command_line();
    set_delt_conversion(ctx, run.record());
    const std::string palette = run.record().fields[1];
    if (!open_input(rt, run.input, run.record().fields[0], ".bmp")) return failed_at_line(run.reader);
    rt.console.write("Adding " + run.input.name());
    bool loaded = load_picture(rt, run.input, ctx.picture, ctx.force_pcx, true_colour_for(palette));
    run.input.close();
    if (!loaded) return failed_at_line(run.reader);
    rt.console.line();
    if (!convert_delt_picture(ctx, palette)) return failed_at_line(run.reader);
    // The frame is written once its picture is in hand.
    if (!anim.add(ctx.picture, ctx.conversion.background_colour)) return failed_at_line(run.reader);
  }
  // The last test of the animation's writes adds no line number.
  if (!anim.written()) return false;
  return true;
}

}  // namespace kit
