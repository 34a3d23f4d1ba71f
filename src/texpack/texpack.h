// texpack: turns 256-colour BMP or PCX pictures into the game's files, one
// picture from the command line or many from a makefile.
#pragma once

#include <string>
#include <vector>

#include "common/cmdline.h"
#include "common/console.h"
#include "common/file.h"
#include "common/filesys.h"
#include "formats/film.h"
#include "image/palette_convert.h"
#include "image/picture.h"

namespace kit {

enum class OutputKind { bm, fme, delt, makefile };

// Everything one run of texpack keeps.
struct TexpackContext {
  TexpackContext(Console& console, FileSystem& fs) : rt(console, fs) {}

  RunContext rt;
  CommandRecord record;  // the command line, then each makefile line
  OutputKind output_kind = OutputKind::bm;
  bool force_pcx = false;         // switch X: every picture is read as PCX
  ConversionSettings conversion;  // solid, light colours, background colour
  Palette target_palette{};
  Picture picture;         // the one pixel store, reused by every load
  FilmRandom film_random;  // drawn by the random words of FILM scripts
  bool failed = false;     // something asked for was not done
};

// args: the command-line arguments after the program name.
int run_texpack(const std::vector<std::string>& args, Console& console);
// `io_buffer` is the transfer buffer of each open file (tests make it small
// to reach every write).
int run_texpack(const std::vector<std::string>& args, Console& console, FileSystem& fs, size_t io_buffer = 64 * 1024);

}  // namespace kit
