#include "palgrab/palgrab.h"

#include <cstdint>

#include "codecs/bmp_pcx_read.h"
#include "codecs/png.h"
#include "common/about.h"
#include "common/file.h"
#include "common/names.h"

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

// ".pal": 6-bit components; ".plt": first index, last index, 8-bit
// components and a closing 0.
std::vector<uint8_t> palette_file(const Palette& palette, bool pal_mode) {
  std::vector<uint8_t> out;
  if (!pal_mode) {
    out.push_back(0);
    out.push_back(255);
  }
  int shift = pal_mode ? 2 : 0;
  for (const Rgb& c : palette) {
    out.push_back(uint8_t(c.red >> shift));
    out.push_back(uint8_t(c.green >> shift));
    out.push_back(uint8_t(c.blue >> shift));
  }
  if (!pal_mode) out.push_back(0);
  return out;
}

// The colour table of a palette BMP of 1, 2, 4 or 8 bits, coded or not;
// entries the table does not have are black. False after a message.
bool read_bmp_palette(RunContext& rt, File& bmp, const std::string& bmp_name, Palette& palette) {
  Console& console = rt.console;
  BmpHeader header;
  switch (read_bmp_header(bmp, header)) {
    case BmpHeaderResult::not_bmp:
      console.line(bmp_name + " is not a BMP file");
      return false;
    case BmpHeaderResult::truncated:
      report_file_error(rt, "Read fault", bmp);
      return false;
    case BmpHeaderResult::ok:
      break;
  }
  const uint16_t bits = header.bit_count;
  if (header.planes == 1 && (bits == 16 || bits == 24 || bits == 32)) {
    report_no_palette(rt, bmp);
    return false;
  }
  // Compressed pictures are not refused: only their colour table is taken.
  if (header.planes != 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8)) {
    console.line(bmp_name + " is not a 256 color BMP file");
    return false;
  }
  if (!read_bmp_colour_table(bmp, header, palette)) {
    report_file_error(rt, "Read fault", bmp);
    return false;
  }
  return true;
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
      console.line("Can't open file " + bmp_name + rt.refusal);
      return 1;
    }
    if (has_png_signature(bmp)) {
      if (!read_png_palette(rt, bmp, palette)) return 1;
    } else if (lower_string(extension_of(bmp_name)) == ".png") {
      report_file_error(rt, "Not a PNG", bmp);
      return 1;
    } else if (!read_bmp_palette(rt, bmp, bmp_name, palette)) {
      return 1;
    }
  }

  File out(rt);
  if (!out.create(pal_name)) {
    console.line("Can't create file " + pal_name + rt.refusal);
    return 1;
  }
  std::vector<uint8_t> data = palette_file(palette, pal_mode);
  write_block(out, data.data(), data.size());
  out.flush();
  if (io_failed(rt)) {
    report_file_error(rt, "Write fault", out);
    delete_output(out);
    return 1;
  }
  return finish_output(out) ? 0 : 1;
}

}  // namespace kit
