// sprpack: builds WAX sprite files from a sprite makefile and its pictures.
#pragma once

#include <string>
#include <vector>

#include "common/cmdline.h"
#include "common/console.h"
#include "common/file.h"
#include "common/filesys.h"
#include "common/mkreader.h"
#include "image/picture.h"

namespace kit {

// Everything one run of sprpack keeps.
struct SprpackContext {
  SprpackContext(Console& console, FileSystem& fs) : tracker(console), rt(tracker, fs) {}

  LineTrackingConsole tracker;  // the console the run context writes to
  RunContext rt;
  CommandRecord record;      // the command line, then each command's first line
  Palette target_palette{};  // what the cells of the current block are converted to
  Picture picture;           // the one pixel store, reused by every cell
  bool failed = false;       // something asked for was not done, or an error was reported
};

// args: the command-line arguments after the program name. 0 when every
// command of the makefile was done (warnings allowed), 1 otherwise; the usage
// text exits 0.
int run_sprpack(const std::vector<std::string>& args, Console& console);
// `io_buffer` is the transfer buffer of each open file (tests make it small
// to reach every write).
int run_sprpack(const std::vector<std::string>& args, Console& console, FileSystem& fs, size_t io_buffer = 64 * 1024);

// Runs the WAX block whose first line is in ctx.record: creates the output,
// reads the block's statements and sections, writes each cell as its line is
// read and the tables after the last one. A block that fails after creating
// its output deletes it. True when the WAX was written.
[[nodiscard]] bool build_wax(SprpackContext& ctx, MakefileReader& reader);

}  // namespace kit
