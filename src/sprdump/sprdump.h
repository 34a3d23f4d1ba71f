// sprdump: breaks a WAX sprite file into numbered BMP or PCX pictures, can
// show them, and writes the sprite makefile from which sprpack rebuilds the
// WAX.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "codecs/picture_file.h"
#include "common/cmdline.h"
#include "common/console.h"
#include "common/file.h"
#include "common/filesys.h"
#include "formats/wax.h"
#include "image/picture.h"
#include "view/viewer.h"

namespace kit {

// Shows one decoded cell with its palette, named by the WAX file and its
// place there ("cell", its number, the number of cells), and waits for the
// user: `next` (Space, Enter or Esc, or the viewing has ended),
// `terminated` (Ctrl+C: the run ends, the screen has been left) or
// `no_display` (nothing could be shown: the run carries on, still saving
// with /S and saving nothing with /V, and fails). Empty: a viewer without a
// screen.
using ShowCell = ShowPicture;

// Everything one run of sprdump keeps.
struct SprdumpContext {
  SprdumpContext(Console& console, FileSystem& fs) : tracker(console), rt(tracker, fs) {}

  LineTrackingConsole tracker;  // the console the run context writes to
  RunContext rt;
  CommandRecord record;  // the command line

  // Switches.
  bool makefile_wanted = false;  // M
  bool save_cells = true;        // "*" and V: off
  bool show_cells = false;       // S and V: on
  bool pcx_output = false;       // X, or a second name ending in ".pcx"
  bool png_output = false;       // a second name ending in ".png"

  // File roles and the names derived from them.
  std::string wax_name;       // File1
  std::string picture_name;   // File2, the template of the pictures' names
  std::string palette_name;   // File3; empty: the default palette
  std::string picture_ext;    // ".bmp", ".pcx" or File2's own, lower case
  std::string name_template;  // File2's directory and the first 5 letters of its base name
  std::string makefile_name;

  ShowCell show;

  WaxContents contents;
  Picture picture;      // each cell in turn; its palette is set once
  bool failed = false;  // something asked for was not done
  // Every cell of a sprite read whole was saved in the right colours: only
  // then does the makefile describe what is on disk.
  bool whole = true;

  // The name cell k is saved under: the template, the number with three
  // digits (more when the WAX has more than 256 cells), the extension.
  std::string cell_picture_name(size_t k) const;
  // How many digits the cells' numbers have.
  size_t cell_digits() const;
};

// args: the command-line arguments after the program name. 0 when everything
// asked for was done and for the usage text, 1 otherwise.
int run_sprdump(const std::vector<std::string>& args, Console& console);
// `io_buffer` is the transfer buffer of each open file (tests make it small
// to reach every write); `show` shows a cell (empty: no screen).
int run_sprdump(const std::vector<std::string>& args, Console& console, FileSystem& fs, size_t io_buffer = 64 * 1024,
                ShowCell show = {});

// The lines of the sprite makefile for what the context found, without their
// line ends.
std::vector<std::string> sprite_makefile_lines(const SprdumpContext& ctx);

}  // namespace kit
