// texdump: turns the game's files back into pictures, member files and
// script text, and writes the makefile from which texpack rebuilds them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/picture_file.h"
#include "common/cmdline.h"
#include "common/console.h"
#include "common/file.h"
#include "common/filesys.h"
#include "image/picture.h"
#include "texdump/makefile_writer.h"
#include "view/viewer.h"

namespace kit {

enum class InputKind { none, lfd, fme, bm, delt, anim, film };

// Everything one run of texdump keeps. The front end settles it before the
// processing of the input kind runs.
struct TexdumpContext {
  TexdumpContext(Console& console, FileSystem& fs) : tracker(console), rt(tracker, fs), makefile(rt) {}

  LineTrackingConsole tracker;  // the console the run context writes to
  RunContext rt;
  CommandRecord record;  // the command line; File1..File3 are fields 0..2
  InputKind input_kind = InputKind::none;
  bool write_makefile = false;  // a makefile is open and empty
  bool show_pictures = false;
  bool write_outputs = true;
  PictureKind output_format = PictureKind::bmp;
  std::string output_extension = ".bmp";
  uint8_t background_colour = 0;
  std::string output_name;    // not for LFD input
  bool output_typed = false;  // the user named the picture (File2)
  std::string palette_name;   // empty: the default palette
  std::string makefile_name;
  MakefileWriter makefile;  // open when write_makefile is on
  Picture picture;          // the one pixel store, filled by every decoder in turn
  bool failed = false;      // something asked for was not done

  // The screen. `show` shows a picture (named by the file it comes from and
  // its place there) and says what the user did: `next` (Space, Enter),
  // `quit` (Esc or the window closed: end texdump at once) or `no_display`
  // (nothing could be shown: the run carries on and fails). Empty: a viewer
  // without a screen. `leave_graphics` returns the screen to text mode; it
  // runs before every file error report and at the end of the run.
  ShowPicture show;
  std::function<void()> leave_graphics;
  bool user_quit = false;  // Esc: the run ends at once, writing nothing more

  // Gives the picture its palette: the default palette when no palette is
  // named; else the named file, read with `default_ext` (".pal" or ".plt")
  // when its name has no extension. A palette that cannot be loaded fails
  // the run (its report is ended before anything else is said), and false
  // says that nothing is to be saved: pictures in other colours than asked
  // for would take the names of good ones. Only shown (/V), they are shown
  // in the default colours.
  [[nodiscard]] bool set_palette(std::string_view default_ext);
};

// Names the run made up itself (the picture named after the input, numbered
// members and frames, member files, the makefile) never replace a file the
// user has: when any of them exists, "Error: File NAME exists!" and false,
// before anything is written. Names the user typed replace as asked.
[[nodiscard]] bool made_up_names_are_free(TexdumpContext& ctx, const std::vector<std::string>& names);

// The name of the picture the front end named (output_name, with
// output_extension added to a name without one): the name it is saved under,
// or would be when no files are written.
std::string output_picture_name(const TexdumpContext& ctx);

// Shows the context's picture, read from `in` at `place` ("frame", its
// number, the number of frames; none for a file of one picture), when
// pictures are to be shown. False when the user ended the run (user_quit is
// then set and the screen is back in text mode): the caller returns at once
// and writes nothing more.
[[nodiscard]] bool view_picture(TexdumpContext& ctx, const File& in, PlaceInFile place = {});

// "Error: <text> file: <name>" for an input that could not give what was
// asked. The input's own fault is taken with it: it is accounted for. False.
bool report_input_fault(File& in, std::string_view text);

// args: the command-line arguments after the program name.
int run_texdump(const std::vector<std::string>& args, Console& console);
int run_texdump(const std::vector<std::string>& args, Console& console, FileSystem& fs, size_t io_buffer = 64 * 1024);
// One run with a context the caller prepared (a viewer plugged into `show`
// and `leave_graphics`, a small transfer buffer). The exit code: 0 when all
// that was asked for was done or the user ended the run, 1 otherwise.
int run_texdump(const std::vector<std::string>& args, TexdumpContext& ctx);

// The processing of each input kind, each in a file of its own (bm_dump.cc,
// fme_dump.cc, delt_dump.cc, anim_dump.cc, lfd_dump.cc, film_dump.cc). Each
// reports its own failures and returns false when something it was asked for
// was not done.
[[nodiscard]] bool dump_bm(TexdumpContext& ctx);
[[nodiscard]] bool dump_fme(TexdumpContext& ctx);
[[nodiscard]] bool dump_delt(TexdumpContext& ctx);
[[nodiscard]] bool dump_anim(TexdumpContext& ctx);
[[nodiscard]] bool dump_lfd(TexdumpContext& ctx);
[[nodiscard]] bool dump_film(TexdumpContext& ctx);

// Saves the context's picture, when outputs are written, as the picture the
// front end named; `name` becomes the name it was created under. False after
// a report. Every kind saves its picture before it writes the makefile line
// naming it, so that a picture that failed is named by no line.
[[nodiscard]] bool save_output_picture(TexdumpContext& ctx, std::string& name);
// Saves the context's picture, when outputs are written, as a file of
// the run's own naming (a member or frame, the name complete with its
// extension); `name` becomes the name it was created under. False after a
// report.
[[nodiscard]] bool save_numbered_picture(TexdumpContext& ctx, std::string& name);

}  // namespace kit
