// ANIMATED and SWITCH: a multiple BM built from one picture line per member.
#include <array>

#include "codecs/bmp_pcx_read.h"
#include "formats/bm.h"
#include "formats/multibm.h"
#include "image/palette.h"
#include "texpack/makefile.h"

namespace kit {

// ANIMATED <texture> <frames> [rate]; SWITCH arrives here with rate 0.
bool animated_command(MakefileRun& run) {
  TexpackContext& ctx = run.ctx;
  RunContext& rt = run.rt();
  MakefileReader& reader = run.reader;
  const std::string count_text = run.record().fields[2];
  const std::string rate_text = run.record().fields[3];
  if (count_text.empty()) reader.report_syntax("Empty number of frames ");
  std::optional<int32_t> count_value = read_number(count_text);
  uint16_t count = count_value ? uint16_t(*count_value) : 0;
  // A multiple BM without members is no texture the game can use.
  if (!count_value || count > 255 || count == 0)
    return failed_with_syntax(reader, "Bad number of frames: " + count_text);
  uint16_t rate = 5;
  if (!rate_text.empty()) {
    std::optional<int32_t> r = read_number(rate_text);
    rate = r ? uint16_t(*r) : 0;
  }

  if (!create_output(rt, run.output, run.record().fields[1], ".bm")) return failed_at_line(reader);
  File& out = run.output;
  std::string line = "Writing " + out.name() + ":";
  if (rate != 0) {
    line += " Animated, " + std::to_string(count) + " frames, framerate=" + std::to_string(rate);
  } else {
    line += " Switch";
  }
  rt.console.line(line);

  MultipleBmWriter texture(out, count, uint8_t(rate));
  for (uint16_t i = 0; i < count; ++i) {
    // The texture's own writes are checked before the next picture is read,
    // so that a refused write is reported against the texture.
    if (!texture.written()) return failed_at_line(reader);
    run.read_command_line();
    const CommandRecord& r = run.record();
    BmOptions options = BmOptions::from_switches(r.switches);
    if (options.compression != 0) {
      // The member is written plain: the texture is made, but not as asked.
      reader.report_syntax("Multiple BM cannot be compresed");
      ctx.failed = true;
    }
    ctx.conversion.light_colours = r.has_switch('L');
    ctx.conversion.solid = r.has_switch('S');
    const std::string palette = r.fields[1];
    bool loaded = open_input(rt, run.input, r.fields[0], ".bmp") &&
                  load_picture(rt, run.input, ctx.picture, ctx.force_pcx, true_colour_for(palette));
    run.input.close();
    if (!loaded) return failed_at_line(reader);
    if (!palette.empty()) {
      if (!load_palette(rt, palette, ".pal", ctx.target_palette, PltRange::full_required)) {
        return failed_at_line(reader);
      }
      const SeeThrough see_through = convert_to_palette(rt.console, ctx.picture, ctx.target_palette, ctx.conversion);
      if (options.transparent) warn_see_through(ctx, see_through, out.name() + " (member " + std::to_string(i) + ")");
    }
    // A member that could not be written fails the texture at once.
    if (!texture.add(ctx.picture, options.transparent)) return failed_at_line(reader);
  }

  if (texture.finish() > kMultipleBmGameSize) rt.console.line("Warning! Multiple BM >64Kb - probably won't work");
  if (!output_written(run)) return false;
  return true;
}

}  // namespace kit
