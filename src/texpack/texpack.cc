// texpack's front end: the command line. It names one picture and the output
// made of it (a BM texture, an FME frame or a DELT picture), or a makefile
// that names many; each kind of output has its builder.
#include "texpack/texpack.h"

#include "cli/batch.h"
#include "common/about.h"
#include "common/names.h"
#include "texpack/bm_builder.h"
#include "texpack/builder.h"
#include "texpack/delt_builder.h"
#include "texpack/fme_builder.h"
#include "texpack/makefile.h"

namespace kit {

namespace {

constexpr std::string_view kUsage[] = {
    "TEXPACK - converts Windows 256 color BMP or PCX into diffrenet Orvanta",
    "graphics file format",
    "TEXPACK [switches] [file1] [file2] [file3]",
    "File1 - BMP file, File2 - FME or BM file. File2 - PAL file",
    "If you omit File3 (PAL file), no palette conversion is performed",
    "Switches:",
    "/U - uncompressed (FME).",
    "/F - force FME output",
    "/D - force DELT (DLT) output",
    "/B - force BM output",
    "/X - force PCX input",
    "/T - transparent (BM)",
    "",
    "/M - File1 is a makefile (see BMPORV.TXT and MAKEFILE.TXT)",
    "/L - allow to use light-in-the-dark colors in palette conversion",
    "/0=# - set color # a background (transparent) color in DELT and ANIM",
    "/S - solid bitmap - no transparent areas",
    "Examples:",
    "  TEXPACK WALL.BMP                 WALL.BMP -> wall.bm",
    "  TEXPACK /T/2 GRATE.BMP GRATE.BM GAME.PAL",
    "                                   transparent, skip-coded, in the game's colours",
    "  TEXPACK /F GUARD.BMP GUARD.FME GAME.PAL",
    "  TEXPACK /D /0=255 TITLE.PCX TITLE.DLT",
    "  TEXPACK /M TEXTURES.TXT          runs a makefile",
};

constexpr std::string_view kHelp[] = {
    "texpack - turns a 256-colour picture into a BM texture, an FME frame or a DELT\n"
    "picture of the game, or runs a makefile that builds many files.\n"
    "\n"
    "  texpack [switches] picture [output] [palette]\n"
    "  texpack [switches] /m makefile            (or a makefile named *.txt, *.mak)\n"
    "\n"
    "The kind of output comes from its extension (.bm, .fme, .dlt) or a switch;\n"
    "without an output name it is the picture's name with .bm. An output named as a\n"
    "folder (out/) is written inside it. With a palette (.pal, or .plt for DELT) the\n"
    "picture is converted to the palette's colours; a palette named second stands\n"
    "for the third name.\n"
    "\n"
    "Switches:\n"
    "  /b     BM texture (the default)\n"
    "  /f     FME frame (sprite frame, colour 0 see-through)\n"
    "  /d     DELT picture\n"
    "  /t     transparent BM: colour 0 is see-through\n"
    "  /1     BM coded in runs (compression 1)\n"
    "  /2     BM with colour 0 skipped (compression 2)\n"
    "  /u     FME frame uncompressed\n"
    "  /x     read the picture as PCX whatever its name\n"
    "  /m     the first name is a makefile (MAKEFILE.TXT)\n"
    "  /l     the conversion may also choose colours 1..23 (24..31 never: they glow\n"
    "         in the dark in the game)\n"
    "  /s     solid: the conversion never chooses colour 0 (nothing see-through)\n"
    "  /0=N   background colour N (0..255) of DELT and ANIM pictures\n"
    "Without /l the conversion leaves out colours 1..31.\n"
    "\n",
    kHelpSwitches,
    "\n",
    kHelpPicturesRead,
    "\n",
    kHelpManyFiles,
    "--palette PALETTE converts every picture to one palette, read once.\n"
    "\n"
    "Examples:\n"
    "  texpack wall.bmp                       wall.bmp -> wall.bm\n"
    "  texpack /t/2 grate.png grate.bm game.pal\n"
    "  texpack /f guard.bmp guard.fme game.pal\n"
    "  texpack /d /0=255 title.pcx title.dlt title.plt\n"
    "  texpack /m textures.txt\n"
    "  texpack --each /t *.png --palette game.pal --out textures\n"
    "\n",
    kHelpExitStatus,
    kHelpDocs,
};

constexpr ProgramTexts kTexts{"texpack", kUsage, kHelp};
constexpr BatchForm kBatch{"texpack", BatchShape::picture_output_palette, true, true};

// The extension an output of this kind gets when its name has none.
std::string_view default_extension(OutputKind kind) {
  switch (kind) {
    case OutputKind::fme:
      return ".fme";
    case OutputKind::delt:
      return ".dlt";
    case OutputKind::bm:
    case OutputKind::makefile:
      break;
  }
  return ".bm";
}

// The command line as a builder's feed: one picture line of its own (the
// picture, the palette, the switches) and reports that stand as they are.
class CommandLineFeed : public Feed {
 public:
  explicit CommandLineFeed(TexpackContext& ctx) : ctx_(ctx) {
    picture_line_.fields[0] = ctx.record.fields[0];
    picture_line_.fields[1] = ctx.record.fields[2];
    picture_line_.switches = ctx.record.switches;
  }

  bool output_first() const override { return false; }
  const CommandRecord& next_line() override { return picture_line_; }
  std::string next_text() override { return {}; }
  void own_line() override {}
  void report_line() override {}
  void report_syntax(std::string_view message) override { ctx_.rt.console.line("Syntax: " + std::string(message)); }
  void report_warning(std::string_view message) override { ctx_.rt.console.line("Warning: " + std::string(message)); }
  bool refused() const override { return false; }

 private:
  TexpackContext& ctx_;
  CommandRecord picture_line_;
};

}  // namespace

int run_texpack(const std::vector<std::string>& args, Console& console) {
  // A makefile may replace thousands of outputs: their flushes to the disk
  // are made together.
  return run_on_host_files(console, [&](FileSystem& fs) { return run_texpack(args, console, fs); });
}

int run_texpack(const std::vector<std::string>& args, Console& console, FileSystem& fs, size_t io_buffer) {
  if (std::optional<int> code = answer_help_or_version(args, kTexts, console)) return *code;
  const auto one = [&](const std::vector<std::string>& one_args, Console& one_console, FileSystem& one_fs) {
    return run_texpack(one_args, one_console, one_fs, io_buffer);
  };
  if (std::optional<int> code = run_batch_form(args, console, fs, kBatch, one)) return *code;
  TexpackContext ctx(console, fs);
  ctx.rt.buffer_size = io_buffer;
  std::string tail = command_tail(ctx.rt, args, "UFDBXTMLS012");
  split_line(tail, ctx.record, true);
  std::string* file = ctx.record.fields;
  if (file[0].empty()) {
    write_usage(console, kTexts);
    return 0;
  }
  if (ctx.record.has_switch('M') ? ctx.record.names > 1 : ctx.record.names > 3) {
    if (ctx.record.has_switch('M')) {
      report_surplus_names(console, "texpack /m", 1, "makefile");
    } else {
      report_surplus_names(console, "texpack", 3, "picture, output, palette");
    }
    return 1;
  }
  ctx.rt.output_kind = FileKind::game_file;

  // The output is named after the picture unless named; a palette given in
  // the output's place moves to the third place.
  // A name made up here (after the picture, or inside a folder named for
  // the output) never replaces a file that is there.
  std::string ext2 = lower_string(extension_of(file[1]));
  bool made_up = false;
  if (file[1].empty()) {
    file[1] = base_name(file[0]);
    made_up = true;
  } else if ((ext2 == ".pal" || ext2 == ".plt") && file[2].empty()) {
    file[2] = file[1];
    file[1] = base_name(file[0]);
    made_up = true;
  }
  if (place_in_folder(ctx.rt, file[1], base_name(file[0]))) made_up = true;

  const CommandRecord& r = ctx.record;
  std::string ext1 = lower_string(extension_of(file[0]));
  ext2 = lower_string(extension_of(file[1]));
  if (ext1 == ".txt" || ext1 == ".mak") ctx.output_kind = OutputKind::makefile;
  if (ext2 == ".fme") ctx.output_kind = OutputKind::fme;
  if (ext2 == ".bm") ctx.output_kind = OutputKind::bm;
  if (ext2 == ".dlt") ctx.output_kind = OutputKind::delt;

  // A bad "/0=#" is said and the run goes on, but it has not done all it was asked.
  if (r.has_switch('0') && !parse_background_switch(r, ctx.conversion.background_colour, console)) ctx.failed = true;
  ctx.conversion.light_colours = r.has_switch('L');
  ctx.conversion.solid = r.has_switch('S');
  if (r.has_switch('M')) ctx.output_kind = OutputKind::makefile;
  if (r.has_switch('F')) ctx.output_kind = OutputKind::fme;
  if (r.has_switch('D')) ctx.output_kind = OutputKind::delt;
  if (r.has_switch('B')) ctx.output_kind = OutputKind::bm;
  ctx.force_pcx = r.has_switch('X');

  if (made_up && ctx.output_kind != OutputKind::makefile &&
      !made_up_name_is_free(ctx.rt, prefixed_name(ctx.rt.outdir, file[1], default_extension(ctx.output_kind)))) {
    return 1;
  }

  bool ok = false;
  CommandLineFeed feed(ctx);
  switch (ctx.output_kind) {
    case OutputKind::makefile:
      ok = run_makefile(ctx, file[0]);
      break;
    case OutputKind::fme:
      ok = build_fme(ctx, feed, {file[1], std::nullopt, std::nullopt});
      break;
    case OutputKind::delt:
      ok = build_delt(ctx, feed, file[1]);
      break;
    case OutputKind::bm:
      ok = build_bm(ctx, feed, file[1]);
      break;
  }
  return ok && !ctx.failed ? 0 : 1;
}

}  // namespace kit
