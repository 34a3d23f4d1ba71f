// texdump: turns the game's files back into pictures, member files and
// script text, and writes the makefile from which texpack rebuilds them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/cmdline.h"
#include "common/console.h"
#include "common/filesys.h"
#include "common/files.h"
#include "picture/bmp_pcx_write.h"
#include "picture/picture.h"

namespace kit {

enum class InputKind { none, lfd, fme, bm, delt, anim, film };

// Everything one run of texdump keeps. The front end settles it before the
// processing of the input kind runs.
struct TexdumpContext {
  TexdumpContext(Console& console, FileSystem& fs) : rt(console, fs), makefile(rt) {}

  Runtime rt;
  CommandRecord record;  // the command line; File1..File3 are fields 0..2
  InputKind input_kind = InputKind::none;
  bool write_makefile = false;  // a makefile is open and empty
  bool show_pictures = false;
  bool write_outputs = true;
  PictureKind output_format = PictureKind::bmp;
  std::string output_extension = ".bmp";
  uint8_t background_colour = 0;
  std::string output_name;   // not for LFD input
  std::string palette_name;  // empty: the default palette
  std::string makefile_name;
  File makefile;
  Picture picture;  // the one pixel store, filled by every decoder in turn
  bool failed = false;  // something asked for was not done

  // Writes one line of the generated makefile, ended by CR LF.
  void makefile_line(std::string_view text);
};

// args: the command-line arguments after the program name.
int run_texdump(const std::vector<std::string>& args, Console& console);
int run_texdump(const std::vector<std::string>& args, Console& console, FileSystem& fs,
                size_t io_buffer = 64 * 1024);

// The processing of each input kind. Each reports its own failures and
// returns false when something it was asked for was not done.
[[nodiscard]] bool dump_bm(TexdumpContext& ctx);
[[nodiscard]] bool dump_fme(TexdumpContext& ctx);
[[nodiscard]] bool dump_delt(TexdumpContext& ctx);
[[nodiscard]] bool dump_anim(TexdumpContext& ctx);
[[nodiscard]] bool dump_lfd(TexdumpContext& ctx);
[[nodiscard]] bool dump_film(TexdumpContext& ctx);

}  // namespace kit
