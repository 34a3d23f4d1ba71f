#include "sprdump/sprdump.h"

#include "view/display.h"

#include <algorithm>

#include "cli/batch.h"
#include "common/about.h"
#include "common/names.h"
#include "image/palette_file.h"

namespace kit {

namespace {

constexpr std::string_view kUsage[] = {
    "SPRDUMP - converts WAX files (ORV sprites) to Windows 256 color BMP and PCX files.",
    "SPRDUMP [switches] file1 [file2] [file3]",
    "File1 - WAX file to process, File2 - BMP file template, File3 - PAL file",
    "If palette is not specified, default is used",
    "Switches:",
    "/M - generate makefile for SPRPACK (see BMPORV.TXT and MAKEFILE.TXT)",
    "/S - show loaded files",
    "/X - force PCX output",
    "/* - do not save files",
    "/V - show loaded files and do not perform any conversion (View)",
    "Examples:",
    "  SPRDUMP GUARD.WAX                 guard000.bmp, guard001.bmp, ...",
    "  SPRDUMP /M GUARD.WAX ART\\G.PCX GAME.PAL",
    "                                    ART\\g000.pcx, ... and ART\\guard.txt for SPRPACK",
    "  SPRDUMP /V GUARD.WAX GAME.PAL     shows every cell, saves nothing",
};

constexpr std::string_view kHelp[] = {
    "sprdump - takes a WAX sprite apart into numbered pictures, one for each cell,\n"
    "and with /m writes the sprite makefile from which sprpack rebuilds it.\n"
    "\n"
    "  sprdump [switches] sprite.wax [picture] [palette]\n"
    "\n"
    "The pictures are named after the second name (its folder and first five\n"
    "letters) or the sprite: guard000.bmp, guard001.bmp, ...; the makefile after\n"
    "the sprite (guard.txt). These names never replace an existing file\n"
    "(\"Error: File NAME exists!\"). Without a palette the default colours are used.\n"
    "\n"
    "Switches:\n"
    "  /m     also write the sprite makefile for sprpack\n"
    "  /x     write PCX pictures\n"
    "  /s     show each cell, then save it\n"
    "  /v     show each cell and save nothing\n"
    "  /*     save nothing\n"
    "In the viewer: arrows, Page Up/Down, Home and End move; Space, Enter or Esc go\n"
    "on; Ctrl+C ends sprdump. Without a display nothing is shown (exit status 1).\n"
    "\n",
    kHelpSwitches,
    "\n",
    kHelpPicturesWritten,
    "\n",
    kHelpManyFiles,
    "--palette PALETTE shows every sprite in one palette, read once.\n"
    "\n"
    "Examples:\n"
    "  sprdump guard.wax\n"
    "  sprdump /m guard.wax art/g.png game.pal\n"
    "  sprdump --each *.wax --out cells\n"
    "\n",
    kHelpExitStatus,
    kHelpDocs,
};

constexpr ProgramTexts kTexts{"sprdump", kUsage, kHelp};
constexpr BatchForm kBatch{"sprdump", BatchShape::picture_output_palette, true, true};

constexpr size_t kPlainNumberedCells = 256;

// Settles the switches, the file roles and the names derived from them.
void settle_names(SprdumpContext& ctx) {
  const CommandRecord& r = ctx.record;
  ctx.makefile_wanted = r.has_switch('M');
  ctx.pcx_output = r.has_switch('X');
  ctx.show_cells = r.has_switch('S') || r.has_switch('V');
  ctx.save_cells = !r.has_switch('*') && !r.has_switch('V');

  ctx.wax_name = r.field(0);
  ctx.picture_name = r.field(1);
  ctx.palette_name = r.field(2);
  if (!ctx.picture_name.empty() && ctx.palette_name.empty()) {
    // A palette named second stands for the third name.
    const std::string ext = lower_string(extension_of(ctx.picture_name));
    if (ext == ".pal" || ext == ".plt") {
      ctx.palette_name = ctx.picture_name;
      ctx.picture_name.clear();
    }
  }
  if (ctx.picture_name.empty()) ctx.picture_name = base_name(ctx.wax_name);
  (void)place_in_folder(ctx.rt, ctx.picture_name, base_name(ctx.wax_name));

  ctx.picture_ext = lower_string(extension_of(ctx.picture_name));
  if (ctx.picture_ext == ".pcx") ctx.pcx_output = true;
  // A name ending in ".png" is written as PNG, whatever /X says.
  ctx.png_output = ctx.picture_ext == ".png";
  if (ctx.png_output) ctx.pcx_output = false;
  if (ctx.picture_ext.empty()) ctx.picture_ext = ctx.pcx_output ? ".pcx" : ".bmp";
  ctx.name_template = directory_of(ctx.picture_name) + base_name(ctx.picture_name).substr(0, 5);
  ctx.makefile_name = directory_of(ctx.name_template) + base_name(ctx.wax_name) + ".txt";
}

bool set_palette(SprdumpContext& ctx) {
  if (ctx.palette_name.empty()) {
    ctx.picture.palette = default_palette();
    return true;
  }
  if (!load_palette(ctx.rt, ctx.palette_name, ".pal", ctx.picture.palette, PltRange::full_required)) {
    // The loader has said why; the pictures get the default colours.
    ctx.tracker.end_open_line();
    ctx.picture.palette = default_palette();
    ctx.failed = true;
    ctx.whole = false;
    // Cells in other colours than asked for are not saved; shown only, they
    // are shown in the default colours.
    if (ctx.save_cells) return false;
  }
  return true;
}

// Decodes, shows and saves cell k. False when the run is to end.
bool handle_cell(SprdumpContext& ctx, File& wax, size_t k) {
  if (!ctx.show_cells && !ctx.save_cells) return true;
  RunContext& rt = ctx.rt;
  if (decode_wax_cell(rt, wax, ctx.contents.cell_offsets[k], ctx.picture) != CellDecode::ok) {
    report_file_error(rt, "Cannot decode cell " + std::to_string(k), wax);
    ctx.failed = true;
    ctx.whole = false;
    return true;
  }
  if (ctx.show_cells) {
    const ViewOutcome outcome = ctx.show(ctx.picture, wax.name(), {"cell", k, ctx.contents.cell_offsets.size()});
    if (outcome == ViewOutcome::terminated) return false;  // the viewer has said "Terminated"
    if (outcome == ViewOutcome::no_display) ctx.failed = true;
  }
  if (ctx.save_cells) {
    File out(rt);
    if (!create_output(rt, out, ctx.cell_picture_name(k), ctx.picture_ext)) {
      ctx.tracker.end_open_line();
      ctx.failed = true;
      ctx.whole = false;
      return true;
    }
    const PictureKind kind = ctx.png_output ? PictureKind::png : ctx.pcx_output ? PictureKind::pcx : PictureKind::bmp;
    if (!save_picture_output(rt, out, ctx.picture, kind, false)) {
      ctx.failed = true;
      ctx.whole = false;
    }
  }
  return true;
}

// The entries of the makefile that sprpack refuses, one line each: a WAX
// record with an empty view slot (written -1), a sequence whose first frame
// slot is empty (an empty "Frames="), a frame without a cell ("Cell=-1").
// The WAX cannot then be rebuilt from the makefile as it stands.
std::vector<std::string> refused_entries(const SprdumpContext& ctx) {
  const WaxContents& c = ctx.contents;
  std::vector<std::string> lines;
  const std::string tail = ", which SPRPACK refuses";
  for (size_t i = 0; i < c.waxes.size(); ++i) {
    const Slots& slots = c.waxes[i].seq_offsets;
    if (std::any_of(slots.begin(), slots.end(), [&c](uint32_t offset) { return c.seq_number(offset) < 0; })) {
      lines.push_back("Warning: WAXES entry " + std::to_string(i) + " in " + ctx.makefile_name +
                      " has an empty view slot (-1)" + tail);
    }
  }
  for (size_t i = 0; i < c.seqs.size(); ++i) {
    if (c.seqs[i].frame_offsets[0] == 0) {
      lines.push_back("Warning: SEQS entry " + std::to_string(i) + " in " + ctx.makefile_name +
                      " has no frames (Frames=)" + tail);
    }
  }
  for (size_t i = 0; i < c.frames.size(); ++i) {
    if (c.cell_number(c.frames[i].cell_offset) < 0) {
      lines.push_back("Warning: FRAMES entry " + std::to_string(i) + " in " + ctx.makefile_name +
                      " has no cell (Cell=-1)" + tail);
    }
  }
  return lines;
}

void write_sprite_makefile(SprdumpContext& ctx) {
  RunContext& rt = ctx.rt;
  File out(rt);
  // Under the name exactly: no prefix, no default extension.
  if (!out.create(ctx.makefile_name, FileKind::makefile)) {
    rt.console.line("Error creating file " + ctx.makefile_name + rt.refusal);
    ctx.failed = true;
    return;
  }
  for (const std::string& line : sprite_makefile_lines(ctx)) {
    write_block(out, line.data(), line.size());
    write_block(out, "\r\n", 2);
  }
  // A refused write is the makefile's own fault, never a cell's: it is
  // reported, and the makefile goes.
  if (!finish_output(out)) {
    ctx.failed = true;
    return;
  }
  for (const std::string& line : refused_entries(ctx)) rt.console.line(line);
}

std::string numbers(const std::vector<int>& list) {
  std::string s;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) s += ',';
    s += std::to_string(list[i]);
  }
  return s;
}

}  // namespace

size_t SprdumpContext::cell_digits() const {
  const size_t count = contents.cell_offsets.size();
  if (count <= kPlainNumberedCells) return 3;
  return std::max<size_t>(4, std::to_string(count - 1).size());
}

std::string SprdumpContext::cell_picture_name(size_t k) const {
  std::string number = std::to_string(k);
  number.insert(0, cell_digits() - std::min(cell_digits(), number.size()), '0');
  return name_template + number + picture_ext;
}

std::vector<std::string> sprite_makefile_lines(const SprdumpContext& ctx) {
  const WaxContents& c = ctx.contents;
  std::vector<std::string> lines = {"#Generated by SPRDUMP"};
  if (ctx.cell_digits() > 3) {
    lines.push_back("#More than " + std::to_string(kPlainNumberedCells) + " cells: pictures are numbered with " +
                    std::to_string(ctx.cell_digits()) + " digits");
  }
  lines.insert(lines.end(), {"", "SET INDIR", "SET OUTDIR", "SET PALDIR", "", "WAX " + file_part(ctx.wax_name),
                             "PAL " + (ctx.palette_name.empty() ? std::string() : file_part(ctx.palette_name))});

  lines.push_back("WAXES " + std::to_string(c.waxes.size()));
  for (size_t i = 0; i < c.waxes.size(); ++i) {
    const WaxRecord& w = c.waxes[i];
    std::vector<int> seqs;
    const bool eight = in_eight_direction_pattern(w.seq_offsets);
    for (size_t s = 0; s < kSlots; s += eight ? 4 : 1) seqs.push_back(c.seq_number(w.seq_offsets[s]));
    std::string line = std::to_string(i) + (eight ? ": Seq8=" : ": Seq32=") + numbers(seqs);
    line += " fr=" + std::to_string(w.fr);
    if (w.ww != 65536) line += " ww=" + std::to_string(w.ww);
    if (w.wh != 65536) line += " wh=" + std::to_string(w.wh);
    lines.push_back(line);
  }

  lines.push_back("SEQS " + std::to_string(c.seqs.size()));
  for (size_t i = 0; i < c.seqs.size(); ++i) {
    std::vector<int> frames;
    for (uint32_t offset : c.seqs[i].frame_offsets) {
      if (offset == 0) break;
      frames.push_back(c.frame_number(offset));
    }
    lines.push_back(std::to_string(i) + ": Frames=" + numbers(frames));
  }

  lines.push_back("Frames " + std::to_string(c.frames.size()));
  for (size_t i = 0; i < c.frames.size(); ++i) {
    const FrameRecord& f = c.frames[i];
    const int cell = c.cell_number(f.cell_offset);
    std::string line = std::to_string(i) + ": Cell=" + std::to_string(cell);
    // Without a cell there is no default to leave out.
    const bool default_x = cell >= 0 && f.x_shift == default_x_shift(uint16_t(c.cells[cell].width));
    const bool default_y = cell >= 0 && f.y_shift == default_y_shift(uint16_t(c.cells[cell].height));
    if (!default_x) line += " x=" + std::to_string(f.x_shift);
    if (!default_y) line += " y=" + std::to_string(f.y_shift);
    if (f.flip != 0) line += " flip=" + std::to_string(f.flip);
    lines.push_back(line);
  }

  lines.push_back("Cells " + std::to_string(c.cells.size()));
  for (size_t i = 0; i < c.cells.size(); ++i) {
    const std::string name = ctx.cell_picture_name(i);
    std::string line = std::to_string(i) + (ctx.pcx_output ? ": pcx=" : ": bmp=");
    line += name.substr(directory_of(name).size());
    // The field holds 8 bits in a sprite makefile.
    const uint8_t compressed = uint8_t(c.cells[i].compressed);
    if (compressed != 1) line += " c=" + std::to_string(compressed);
    if (!ctx.palette_name.empty()) line += " pal=1";
    lines.push_back(line);
  }
  return lines;
}

int run_sprdump(const std::vector<std::string>& args, Console& console) {
  RealFileSystem fs;
  DisplayViewer viewer(ViewerTool::sprdump, console);
  int code = run_sprdump(args, console, fs, 64 * 1024,
                         [&viewer](const Picture& picture, std::string_view file_name, PlaceInFile place) {
                           return viewer.show_picture(picture, file_name, place);
                         });
  viewer.leave_graphics();
  return code;
}

int run_sprdump(const std::vector<std::string>& args, Console& console, FileSystem& fs, size_t io_buffer,
                ShowCell show) {
  if (std::optional<int> code = answer_help_or_version(args, kTexts, console)) return *code;
  const auto one = [&](const std::vector<std::string>& one_args, Console& one_console, FileSystem& one_fs) {
    return run_sprdump(one_args, one_console, one_fs, io_buffer, show);
  };
  if (std::optional<int> code = run_batch_form(args, console, fs, kBatch, one)) return *code;
  SprdumpContext ctx(console, fs);
  ctx.rt.buffer_size = io_buffer;
  ctx.show = std::move(show);
  if (!ctx.show) {
    // No screen: the viewer's own "no display" path, said once.
    auto viewer = std::make_shared<Viewer>(ViewerTool::sprdump, ctx.rt.console, nullptr);
    ctx.show = [viewer](const Picture& picture, std::string_view file_name, PlaceInFile place) {
      return viewer->show_picture(picture, file_name, place);
    };
  }
  std::string tail = command_tail(ctx.rt, args, "MSX*V");
  split_line(tail, ctx.record, true);
  if (ctx.record.field(0).empty()) {
    write_usage(console, kTexts);
    return 0;
  }
  if (ctx.record.names > 3) {
    report_surplus_names(console, "sprdump", 3, "sprite, picture, palette");
    return 1;
  }
  ctx.rt.output_kind = FileKind::picture;
  settle_names(ctx);

  File wax(ctx.rt);
  if (!open_input(ctx.rt, wax, ctx.wax_name, ".wax")) return 1;
  if (!read_wax_structure(wax, ctx.contents)) {
    // A truncated or damaged file: what could be found is still extracted.
    report_file_error(ctx.rt, "Read fault", wax);
    ctx.failed = true;
    ctx.whole = false;
  }
  // The names made up here never replace a file the user has (an edited
  // makefile or cell): all are checked before the first is written.
  std::vector<std::string> made_up;
  if (ctx.makefile_wanted) made_up.push_back(ctx.makefile_name);
  if (ctx.save_cells) {
    for (size_t k = 0; k < ctx.contents.cell_offsets.size(); ++k) {
      made_up.push_back(prefixed_name(ctx.rt.outdir, ctx.cell_picture_name(k), ctx.picture_ext));
    }
  }
  for (const std::string& name : made_up) {
    if (!made_up_name_is_free(ctx.rt, name)) return 1;
  }
  if (!set_palette(ctx)) return 1;
  for (size_t k = 0; k < ctx.contents.cell_offsets.size(); ++k) {
    if (!handle_cell(ctx, wax, k)) return ctx.failed ? 1 : 0;
  }
  // The makefile is written only for a sprite taken apart whole: one that
  // names a cell that was not saved, or describes a cut sprite, would
  // rebuild something else.
  if (ctx.makefile_wanted && ctx.whole) write_sprite_makefile(ctx);
  else if (ctx.makefile_wanted)
    console.line("Error: Makefile " + ctx.makefile_name + " not written: the sprite was not taken apart whole");
  return ctx.failed ? 1 : 0;
}

}  // namespace kit
