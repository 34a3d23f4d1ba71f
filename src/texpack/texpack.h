// texpack: turns 256-colour BMP or PCX pictures into the game's files, one
// picture from the command line or many from a makefile.
#pragma once

#include <string>
#include <vector>

#include "common/cmdline.h"
#include "common/console.h"
#include "common/file.h"
#include "common/filesys.h"
#include "common/mkreader.h"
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
  // The makefile being run, whose warnings carry a line number; null on
  // the command line.
  MakefileReader* makefile_reader = nullptr;
};

// args: the command-line arguments after the program name.
int run_texpack(const std::vector<std::string>& args, Console& console);
// `io_buffer` is the transfer buffer of each open file (tests make it small
// to reach every write).
int run_texpack(const std::vector<std::string>& args, Console& console, FileSystem& fs, size_t io_buffer = 64 * 1024);

// After a palette conversion of a picture for a transparent output (a /T
// texture, a frame): one warning when the output has no see-through pixel
// left although the picture had pixels of colour 0. Nothing with /S.
void warn_see_through(TexpackContext& ctx, const SeeThrough& see_through, std::string_view output);

// Opens a picture under INDIR (default extension ".bmp") and reads it into
// the context's picture; a true-colour picture is kept only when a target
// palette (`palette`) is named. False after a report.
[[nodiscard]] bool load_input_picture(TexpackContext& ctx, const std::string& name, const std::string& palette);

}  // namespace kit
