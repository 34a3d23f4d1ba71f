// texdump's front end: the command line, the kind of input, the names of
// the picture, the palette and the makefile, and the dispatch to the
// processing of the input kind.
#include "texdump/texdump.h"

#include "view/display.h"

#include "common/about.h"
#include "common/names.h"

namespace kit {

namespace {

constexpr std::string_view kUsage[] = {
    "TEXDUMP - converts different Orvanta graphics file formats",
    "to Windows 256 color BMP or PCX files. Also disassembles LFD files",
    "TEXDUMP [switches] [file1] [file2] [file3]",
    "File1 - file to process, File2 - BMP file, File3 - PAL file",
    "If palette is not specified, default is used",
    "Switches:",
    "/X - force PCX output",
    "/F - force FME input",
    "/D - force DELT input (DLT, ORV briefings)",
    "/B - force BM input",
    "/L - force LFD input",
    "/A - force ANIM input",
    "/Z - force FILM input (sorry, ran out of letters)",
    "/M - generate makefile for TEXPACK (see BMPORV.TXT and MAKEFILE.TXT)",
    "/S - show loaded files",
    "/V - show loaded files and do not perform any conversion (View)",
    "/0=# - set color # a background (transparent) color for DELT and ANIM.",
    "IMPORTANT! [file2](pal file) for DELT files must be LFD style palette (.plt)",
    "not standard ORV .pal file!",
    "In case of LFD input file [file2] is the output directory",
    "Examples:",
    "  TEXDUMP WALL.BM                  WALL.BM -> wall.bmp, default palette",
    "  TEXDUMP /X WALL.BM GAME.PAL      WALL.BM -> wall.pcx in the game's colours",
    "  TEXDUMP /M DOOR.BM               also writes door.txt for TEXPACK",
    "  TEXDUMP GUARD.FME GUARD1.BMP GAME.PAL",
    "  TEXDUMP /D BRIEF.DLT BRIEF.PLT",
    "  TEXDUMP /L BRIEF.LFD PARTS       members into the directory PARTS",
    "  TEXDUMP /V SIGN.BM               shows the texture, writes nothing",
};

constexpr std::string_view kHelp[] = {
    "texdump - turns the game's BM, FME, DELT and ANIM files back into pictures,\n"
    "takes LFD resource files apart and writes FILM scripts as text; with /m also\n"
    "the makefile from which texpack rebuilds the same file.\n"
    "\n"
    "  texdump [switches] file [picture] [palette]\n"
    "  texdump [switches] file.lfd [directory]\n"
    "\n"
    "The kind of file comes from its extension (.bm, .fme, .dlt, .anm, .lfd, .flm)\n"
    "or a switch. Pictures are named after the file unless named; members, frames\n"
    "and cells are numbered (wall00.bmp, movie000.bmp). Names made up this way\n"
    "never replace an existing file (\"Error: File NAME exists!\"); a name you type\n"
    "does. Without a palette the game's default colours are used (DELT: a .plt).\n"
    "\n"
    "Switches:\n"
    "  /b     read the file as a BM texture\n"
    "  /f     read the file as an FME frame\n"
    "  /d     read the file as a DELT picture (briefings)\n"
    "  /a     read the file as an ANIM animation\n"
    "  /l     read the file as an LFD resource file\n"
    "  /z     read the file as a FILM script\n"
    "  /x     write PCX pictures\n"
    "  /m     also write the makefile for texpack (name.txt)\n"
    "  /s     show each picture, then save it\n"
    "  /v     show each picture and save nothing\n"
    "  /0=N   background colour N (0..255) of DELT and ANIM pictures\n"
    "In the viewer: arrows, Page Up/Down, Home and End move; Space or Enter go on;\n"
    "Esc ends texdump. Without a display nothing is shown (exit status 1).\n"
    "\n",
    kHelpSwitches,
    "\n",
    kHelpPicturesWritten,
    "\n"
    "Examples:\n"
    "  texdump wall.bm                        wall.bm -> wall.bmp\n"
    "  texdump /m door.bm door.png game.pal   also door.txt for texpack\n"
    "  texdump /l brief.lfd parts             members into the folder parts\n"
    "  texdump intro.flm                      the script as intro.txt\n"
    "\n",
    kHelpExitStatus,
    kHelpDocs,
};

constexpr ProgramTexts kTexts{"texdump", kUsage, kHelp};

// The input kinds by File1's extension (lower case).
struct KindByExtension {
  const char* extension;
  InputKind kind;
};
constexpr KindByExtension kExtensions[] = {
    {".fme", InputKind::fme},  {".bm", InputKind::bm},   {".dlt", InputKind::delt},
    {".anm", InputKind::anim}, {".lfd", InputKind::lfd}, {".flm", InputKind::film},
};

// The forcing switches, applied in this order: with several, the last wins.
struct KindBySwitch {
  char letter;
  InputKind kind;
};
constexpr KindBySwitch kForcing[] = {
    {'F', InputKind::fme}, {'B', InputKind::bm},   {'D', InputKind::delt},
    {'L', InputKind::lfd}, {'A', InputKind::anim}, {'Z', InputKind::film},
};

// The processing of each input kind; adding a kind is one entry.
struct Processing {
  InputKind kind;
  bool (*dump)(TexdumpContext&);
};
constexpr Processing kProcessing[] = {
    {InputKind::lfd, dump_lfd},   {InputKind::fme, dump_fme},   {InputKind::delt, dump_delt},
    {InputKind::anim, dump_anim}, {InputKind::film, dump_film}, {InputKind::bm, dump_bm},
    {InputKind::none, dump_bm},
};

void set_pcx(TexdumpContext& ctx) {
  ctx.output_format = PictureKind::pcx;
  ctx.output_extension = ".pcx";
}

// The picture and palette names from File1..File3 (every kind but LFD).
void settle_names(TexdumpContext& ctx) {
  const std::string* file = ctx.record.fields;
  ctx.output_name.clear();
  ctx.palette_name.clear();
  ctx.output_typed = false;
  if (file[1].empty()) {
    ctx.output_name = base_name(file[0]);
    return;
  }
  const std::string ext2 = lower_string(extension_of(file[1]));
  const bool file2_is_palette = ext2 == ".pal" || ext2 == ".plt";
  if (file2_is_palette) ctx.palette_name = file[1];
  if (!file[2].empty()) {
    ctx.output_name = file[1];
    ctx.palette_name = file[2];
  } else {
    ctx.output_name = file2_is_palette ? base_name(file[0]) : file[1];
  }
  ctx.output_typed = !file2_is_palette || !file[2].empty();
}

// Settles the makefile's name and opens it. False when the makefile
// already exists: nothing may be converted then.
bool open_makefile(TexdumpContext& ctx) {
  if (ctx.input_kind == InputKind::film) {
    ctx.makefile_name = ctx.output_name;
    if (extension_of(ctx.makefile_name).empty()) ctx.makefile_name += ".txt";
  } else {
    ctx.makefile_name = directory_of(ctx.output_name) + base_name(ctx.record.fields[0]) + ".txt";
  }
  switch (ctx.makefile.open(ctx.makefile_name)) {
    case MakefileWriter::Opened::exists:
      return false;
    case MakefileWriter::Opened::refused:
      // The conversion goes on without the makefile, but the run has not
      // done all it was asked to.
      ctx.write_makefile = false;
      ctx.failed = true;
      break;
    case MakefileWriter::Opened::yes:
      break;
  }
  return true;
}

}  // namespace

int run_texdump(const std::vector<std::string>& args, Console& console) {
  RealFileSystem fs;
  TexdumpContext ctx(console, fs);
  DisplayViewer viewer(ViewerTool::texdump, console);
  ctx.show = [&viewer](const Picture& picture, std::string_view file_name, PlaceInFile place) {
    return viewer.show_picture(picture, file_name, place);
  };
  ctx.leave_graphics = [&viewer] { viewer.leave_graphics(); };
  return run_texdump(args, ctx);
}

int run_texdump(const std::vector<std::string>& args, Console& console, FileSystem& fs, size_t io_buffer) {
  TexdumpContext ctx(console, fs);
  ctx.rt.buffer_size = io_buffer;
  return run_texdump(args, ctx);
}

int run_texdump(const std::vector<std::string>& args, TexdumpContext& ctx) {
  Console& console = ctx.rt.console;
  if (std::optional<int> code = answer_help_or_version(args, kTexts, console)) return *code;
  ctx.rt.before_file_error = [&ctx] {
    if (ctx.leave_graphics) ctx.leave_graphics();
  };
  std::string tail = command_tail(ctx.rt, args, "XFDBLAZMSV0");
  split_line(tail, ctx.record, true);
  CommandRecord& r = ctx.record;
  if (r.fields[0].empty()) {
    write_usage(console, kTexts);
    return 0;
  }

  const std::string ext1 = lower_string(extension_of(r.fields[0]));
  for (const KindByExtension& k : kExtensions) {
    if (ext1 == k.extension) ctx.input_kind = k.kind;
  }
  // Switches act in a fixed order, whatever their order on the line.
  if (r.has_switch('M')) ctx.write_makefile = true;
  if (r.has_switch('S')) ctx.show_pictures = true;
  if (r.has_switch('X')) set_pcx(ctx);
  if (r.has_switch('V')) {
    ctx.write_outputs = false;
    ctx.show_pictures = true;
  }
  // A bad "/0=#" is said and the run goes on, but it has not done all it was asked.
  if (r.has_switch('0') && !parse_background_switch(r, ctx.background_colour, console)) ctx.failed = true;
  for (const KindBySwitch& k : kForcing) {
    if (r.has_switch(k.letter)) ctx.input_kind = k.kind;
  }

  if (ctx.input_kind == InputKind::lfd) {
    r.fields[1] = ensure_backslash(r.fields[1]);  // the member directory
  } else {
    settle_names(ctx);
    // A folder named for the picture holds it under the name made up for it.
    if (ctx.output_typed && place_in_folder(ctx.rt, ctx.output_name, base_name(r.fields[0]))) {
      ctx.output_typed = false;
    }
  }
  if (ctx.input_kind == InputKind::film) ctx.write_makefile = true;  // the text goes to the makefile
  const std::string output_ext = lower_string(extension_of(ctx.output_name));
  if (output_ext == ".pcx") set_pcx(ctx);
  if (output_ext == ".png") {  // the name wins over /X: PNG is what it says
    ctx.output_format = PictureKind::png;
    ctx.output_extension = ".png";
  }
  if (ctx.write_makefile && !open_makefile(ctx)) return 1;

  bool ok = true;
  for (const Processing& p : kProcessing) {
    if (p.kind == ctx.input_kind) {
      ok = p.dump(ctx);
      break;
    }
  }
  if (ctx.leave_graphics) ctx.leave_graphics();
  // A makefile is kept only when the dump it describes is whole: one that
  // stopped (a damaged input, a full disk, Esc) would name files that are not
  // there or too few, and stop the next run that finds it.
  const bool complete = ok && !ctx.user_quit;
  // Esc: nothing more is written.
  if (ctx.user_quit) ok = true;

  if (!ctx.makefile.finish(complete) && !ctx.user_quit) ok = false;
  if (ctx.user_quit) return ok ? 0 : 1;
  return ok && !ctx.failed ? 0 : 1;
}

}  // namespace kit
