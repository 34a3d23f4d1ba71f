#include "palgrab/palgrab.h"

#include <cstdint>

#include "codecs/picture_file.h"
#include "common/about.h"
#include "common/file.h"
#include "common/names.h"
#include "image/palette_file.h"

namespace kit {

namespace {

// The switch is recognised only as typed here, in lower case.
constexpr const char* kPalSwitch = "/p";

constexpr std::string_view kUsage[] = {
    "PALGRAB - extracts palette from BMP file to .plt/.pal file.",
    "syntax:",
    "PALGRAB BMPFile [PaletteFile] [/p]",
    "Add /p to generate .PAL instead of .PLT",
};

constexpr std::string_view kHelp[] = {
    "palgrab - writes the colour table of a picture into a palette file.\n"
    "\n"
    "  palgrab picture [palette] [/p]\n"
    "\n"
    "The palette is named after the picture unless named: picture.plt (first index,\n"
    "last index and 8-bit colours), or with /p, or a name ending in .pal, the game's\n"
    "768 bytes of 6-bit colours. A picture name without an extension gets .bmp.\n"
    "palgrab takes its names exactly as typed, by position.\n"
    "\n"
    "Switches:\n"
    "  /p     write a .pal palette (only as typed, in lower case)\n"
    "\n"
    "Pictures read: BMP of 1 to 8 bits per pixel and PNG palette pictures (the\n"
    "colour table as stored); a true-colour picture has no palette and is refused.\n"
    "\n"
    "Examples:\n"
    "  palgrab brick.bmp                      brick.plt\n"
    "  palgrab brick.bmp /p                   brick.pal\n"
    "\n",
    kHelpExitStatus,
    kHelpDocs,
};

constexpr ProgramTexts kTexts{"palgrab", kUsage, kHelp};

// The BMP name without its extension. Only the last component is cut, so a
// directory with a "." in its name (ART.V2\PIC.BMP, ./pic.bmp) stays whole.
std::string without_extension(const std::string& name) {
  size_t sep = name.find_last_of("\\/:");
  size_t start = sep == std::string::npos ? 0 : sep + 1;
  size_t dot = name.find('.', start);
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

int run_palgrab(const std::vector<std::string>& args, Console& console) {
  RealFileSystem fs;
  return run_palgrab(args, console, fs);
}

int run_palgrab(const std::vector<std::string>& args, Console& console, FileSystem& fs) {
  // Before the arguments are taken by position, so "--help" is no BMP name.
  if (std::optional<int> code = answer_help_or_version(args, kTexts, console)) return *code;
  if (args.empty()) {
    write_usage(console, kTexts);
    return 0;
  }

  // Names, by position. Any argument after the third is ignored.
  bool pal_mode = false;
  std::string bmp_name = args[0];
  std::string pal_name = args.size() > 1 ? args[1] : std::string();
  if (pal_name == kPalSwitch) {
    pal_mode = true;
    pal_name.clear();
  }
  if (args.size() > 2 && args[2] == kPalSwitch) pal_mode = true;
  const std::string default_ext = pal_mode ? ".pal" : ".plt";
  if (extension_of(bmp_name).empty()) bmp_name += ".bmp";
  if (pal_name.empty()) {
    pal_name = without_extension(bmp_name) + default_ext;
  } else if (extension_of(pal_name).empty()) {
    pal_name += default_ext;
  } else if (extension_of(pal_name) == ".pal") {
    pal_mode = true;
  }

  RunContext rt(console, fs);
  Palette palette;
  {
    File bmp(rt);
    if (!bmp.open_read(bmp_name)) {
      console.line("Can't open file " + bmp_name);
      return 1;
    }
    if (!read_picture_palette(rt, bmp, palette)) return 1;
  }

  File out(rt);
  if (!out.create(pal_name)) {
    console.line("Can't create file " + pal_name);
    return 1;
  }
  write_palette(out, palette, pal_mode ? PaletteFileKind::pal : PaletteFileKind::plt);
  // A failed write keeps the output from taking its target's place: "Write
  // fault", and the output is deleted.
  return finish_output(out) ? 0 : 1;
}

}  // namespace kit
