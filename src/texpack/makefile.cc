#include "texpack/makefile.h"

#include <string_view>

#include "codecs/picture_file.h"
#include "formats/bm.h"
#include "texpack/jobs.h"

namespace kit {

void MakefileRun::read_command_line() {
  reader.read_line(line, Strip::kYes);
  split_line(line, ctx.record, true);
}

bool output_written(MakefileRun& run) {
  if (io_failed(run.rt()) == 0) return true;
  report_file_error(run.rt(), "Write fault", run.output);
  return failed_at_line(run.reader);
}

namespace {

// Runs a file-producing command: closes what the body left open, deletes an
// output the body created but did not complete, and reads on to the end of
// the block. Only the output of this command can be deleted: a body that
// failed before creating it has no open output. True when the output is done.
bool run_block_command(MakefileRun& run, CommandBody body) {
  run.rt().roles.next_command();
  bool ok = body(run);
  // A line of the block was refused (too long): its output is not put in place.
  if (run.reader.block_refused()) ok = false;
  run.input.close();
  const bool created = run.output.is_open();
  if (ok && !run.output.commit()) {
    report_file_error(run.rt(), "Write fault", run.output);
    run.reader.report_line();
    ok = false;
  }
  if (!ok && created) delete_output(run.output);
  (void)io_failed(run.rt());
  if (!ok) run.reader.report_taken_commands();
  run.reader.skip_block(!ok);
  return ok;
}

bool switch_command(MakefileRun& run) {
  std::string* field = run.record().fields;
  if (field[2].empty()) field[2] = "2";
  field[3] = "0";
  return animated_command(run);
}

enum class Kind { wrapped, plain };

struct Command {
  std::string_view keyword;
  Kind kind;
  CommandBody body;
};

// Keywords in the order they are matched.
constexpr Command kCommands[] = {
    {"SIMPLE", Kind::wrapped, simple_command},
    {"FRAME", Kind::wrapped, frame_command},
    {"ANIMATED", Kind::wrapped, animated_command},
    {"SWITCH", Kind::wrapped, switch_command},
    {"MESSAGE", Kind::plain, nullptr},
    {"SET", Kind::plain, nullptr},
    {"DELT", Kind::wrapped, delt_command},
    {"ANIM", Kind::wrapped, anim_command},
    {"FILM", Kind::wrapped, film_command},
    {"WAX", Kind::plain, nullptr},
    {"LFD", Kind::wrapped, lfd_command},
};

}  // namespace

bool run_makefile(TexpackContext& ctx, const std::string& name) {
  // The makefile's name is used as given: SET has not run yet.
  File makefile(ctx.rt);
  if (!makefile.open_read(name)) {
    ctx.rt.console.line("Can't open makefile " + name + ctx.rt.refusal);
    return false;
  }
  // No command may write over the makefile.
  ctx.rt.roles.keep_for_run();
  MakefileRun run(ctx, makefile);
  ctx.makefile_reader = &run.reader;
  std::vector<std::string> words;
  for (const Command& c : kCommands) words.emplace_back(c.keyword);
  run.reader.set_command_words(std::move(words));
  bool ok = true;
  while (!run.reader.at_end()) {
    // On a block's first line "-" begins a field (negative numbers).
    run.reader.read_line(run.line, Strip::kYes);
    split_line(run.line, ctx.record, false);
    const std::string keyword = ctx.record.fields[0];
    if (keyword.empty()) continue;
    run.reader.begin_block();
    const Command* command = nullptr;
    for (const Command& c : kCommands) {
      if (c.keyword == keyword) {
        command = &c;
        break;
      }
    }
    if (!command) {
      ctx.rt.console.write("Unrecongnized keyword: " + keyword);
      run.reader.report_line();
      ok = false;
    } else if (command->kind == Kind::wrapped) {
      ok &= run_block_command(run, command->body);
    } else if (keyword == "MESSAGE") {
      run.reader.run_message();
    } else if (keyword == "SET") {
      ok &= run.reader.run_set(ctx.record);
    } else {  // WAX
      run.reader.report_syntax("For making WAX files, use SPRPACK");
      run.reader.skip_block(true);
      ok = false;
    }
  }
  ctx.makefile_reader = nullptr;
  return ok && !run.reader.commands_not_run();
}

bool run_makefile_job(TexpackContext& ctx, const std::string& name) { return run_makefile(ctx, name); }

// SIMPLE <texture>, then the picture line: <picture> [palette] [/1 /2 /T /L /S]
bool simple_command(MakefileRun& run) {
  TexpackContext& ctx = run.ctx;
  if (!create_output(run.rt(), run.output, run.record().fields[1], ".bm")) return failed_at_line(run.reader);
  run.read_command_line();
  const CommandRecord& r = run.record();
  ctx.conversion.light_colours = r.has_switch('L');
  ctx.conversion.solid = r.has_switch('S');
  BmOptions options = BmOptions::from_switches(r.switches);
  std::string palette = r.fields[1];
  SeeThrough see_through;
  if (!open_input(run.rt(), run.input, r.fields[0], ".bmp") ||
      !load_picture(run.rt(), run.input, ctx.picture, ctx.force_pcx, true_colour_for(palette)) ||
      (!palette.empty() &&
       !apply_palette_file(run.rt(), ctx.picture, palette, ".pal", ctx.target_palette, ctx.conversion, &see_through))) {
    return failed_at_line(run.reader);
  }
  if (options.transparent) warn_see_through(ctx, see_through, run.output.name());
  if (!write_bm(run.rt(), options, ctx.picture, run.output)) return failed_at_line(run.reader);
  return true;
}

}  // namespace kit
