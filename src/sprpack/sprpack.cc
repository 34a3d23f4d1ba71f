#include "sprpack/sprpack.h"

#include "cli/batch.h"
#include "common/about.h"
#include "sprpack/sprite_makefile.h"

namespace kit {

namespace {

constexpr std::string_view kUsage[] = {
    "SPRPACK - converts  a set of Windows 256 color BMP and PCX files into a WAX.",
    "SPRPACK makefile",
    "makefile is the text file containing a description of a WAX file",
    "See BMPORV.TXT for details",
    "Examples:",
    "  SPRPACK GUARD.TXT        builds the WAX files that GUARD.TXT describes",
    "  SPRDUMP /M GUARD.WAX     then SPRPACK guard.txt rebuilds GUARD.WAX",
};

constexpr std::string_view kHelp[] = {
    "sprpack - builds WAX sprites from a sprite makefile and its pictures.\n"
    "\n"
    "  sprpack makefile\n"
    "\n"
    "The makefile's name is used as typed. Each WAX block of it makes one sprite:\n"
    "its actions (WAXES), the view sequences (SEQS), the frames (FRAMES) and the\n"
    "cells (CELLS, one picture each, converted to the palette of PAL with PAL=0..3).\n"
    "The language is in MAKEFILE.TXT, part B. Switches are ignored.\n"
    "\n",
    kHelpPicturesRead,
    "\n",
    kHelpManyFiles,
    "\n"
    "Examples:\n"
    "  sprpack guard.txt\n"
    "  sprdump /m guard.wax, then sprpack guard.txt rebuilds guard.wax\n"
    "  sprpack --each *.txt\n"
    "\n",
    kHelpExitStatus,
    kHelpDocs,
};

constexpr ProgramTexts kTexts{"sprpack", kUsage, kHelp};
constexpr BatchForm kBatch{"sprpack", BatchShape::makefile, false, false};

// Runs every command of the makefile; false when any of them failed.
bool run_commands(SprpackContext& ctx, MakefileReader& reader, const std::string& makefile_name) {
  std::string line;
  bool ok = true;
  while (!reader.at_end()) {
    // On a command's first line "-" begins a word, not a switch.
    reader.read_line(line, Strip::kYes);
    split_line(line, ctx.record, false);
    const std::string& word = ctx.record.field(0);
    if (!word.empty()) {
      reader.begin_block();
      // A terminal shows where a long makefile is at.
      ctx.rt.console.progress(makefile_name + " line " + std::to_string(reader.line_number()));
    }
    switch (keyword_code(word)) {
      case Keyword::kEmpty:
        break;
      case Keyword::kSet:
        ok &= reader.run_set(ctx.record);
        break;
      case Keyword::kMessage:
        reader.run_message();
        break;
      case Keyword::kWax: {
        const bool built = build_wax(ctx, reader);
        if (!built) reader.report_taken_commands();
        reader.skip_block(!built);
        ok &= built;
        break;
      }
      case Keyword::kSimple:
      case Keyword::kSwitch:
      case Keyword::kFrame:
      case Keyword::kAnimated:
      case Keyword::kAnim:
      case Keyword::kDelt:
      case Keyword::kLfd:
      case Keyword::kFilm:
        ctx.rt.console.write("Use TEXPACK to process " + word + " sequence.");
        reader.report_line();
        reader.skip_block(true);
        ok = false;
        break;
      default:  // not in the table, or not a command
        ctx.rt.console.line("Unrecognized keyword " + word);
        reader.report_line();
        reader.skip_block(true);
        ok = false;
        break;
    }
  }
  return ok;
}

}  // namespace

int run_sprpack(const std::vector<std::string>& args, Console& console) {
  RealFileSystem fs;
  return run_sprpack(args, console, fs);
}

int run_sprpack(const std::vector<std::string>& args, Console& console, FileSystem& fs, size_t io_buffer) {
  if (std::optional<int> code = answer_help_or_version(args, kTexts, console)) return *code;
  const auto one = [&](const std::vector<std::string>& one_args, Console& one_console, FileSystem& one_fs) {
    return run_sprpack(one_args, one_console, one_fs, io_buffer);
  };
  if (std::optional<int> code = run_batch_form(args, console, fs, kBatch, one)) return *code;
  SprpackContext ctx(console, fs);
  ctx.rt.buffer_size = io_buffer;
  std::string tail = command_tail(ctx.rt, args, "");
  split_line(tail, ctx.record, true);
  // Switches are ignored.
  const std::string name = ctx.record.field(0);
  if (name.empty()) {
    write_usage(console, kTexts);
    return 0;
  }
  if (ctx.record.names > 1) {
    report_surplus_names(console, "sprpack", 1, "makefile");
    return 1;
  }
  ctx.rt.output_kind = FileKind::game_file;
  // The makefile is opened under the name as given: no prefix, no extension.
  File makefile(ctx.rt);
  if (!makefile.open_read(name)) {
    ctx.rt.console.line("Can't open makefile " + name + ctx.rt.refusal);
    return 1;
  }
  // No sprite may be written over the makefile.
  ctx.rt.roles.keep_for_run();
  MakefileReader reader(makefile);
  reader.set_command_words(
      {"WAX", "SET", "MESSAGE", "SIMPLE", "SWITCH", "FRAME", "ANIMATED", "ANIM", "DELT", "LFD", "FILM"});
  bool ok = run_commands(ctx, reader, name) && !reader.lines_not_run();
  console.progress("");
  return ok && !ctx.failed ? 0 : 1;
}

}  // namespace kit
