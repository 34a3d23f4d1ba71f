#include "codecs/picture_file.h"

#include <string>

#include "codecs/bmp.h"
#include "codecs/pcx.h"
#include "codecs/png.h"
#include "common/names.h"

namespace kit {

namespace {

// A picture file's kind by its signature, if it has one the kit knows.
enum class Signed { png, bmp, pcx, unknown };

Signed signature_of(File& f) {
  if (has_png_signature(f)) return Signed::png;
  if (has_bmp_signature(f)) return Signed::bmp;
  if (looks_like_pcx(f)) return Signed::pcx;
  return Signed::unknown;
}

// Once per picture: how its partly transparent pixels were taken.
void warn_partly_transparent(RunContext& rt, const File& f, const Picture& picture) {
  const size_t count = partly_transparent_pixels(picture);
  if (count == 0) return;
  rt.console.line("Warning: " + std::to_string(count) + " partly transparent pixel" + (count == 1 ? "" : "s") + " in " +
                  f.name() + ": below half alpha taken as see-through, the rest as solid");
}

}  // namespace

// ---------------------------------------------------------------- reading

bool read_picture(RunContext& rt, File& f, Picture& picture, bool pcx, TrueColour true_colour) {
  // The signature decides, whatever the name: a PNG, BMP or PCX saved under
  // another extension is read as what it is. Only a file that none of them
  // begins like is read as the name (or the caller) says, and refused by
  // that reader.
  bool read = false;
  switch (signature_of(f)) {
    case Signed::png:
      read = read_png(rt, f, picture, true_colour);
      break;
    case Signed::bmp:
      read = read_bmp(rt, f, picture, true_colour);
      break;
    case Signed::pcx:
      read = read_pcx(rt, f, picture);
      break;
    case Signed::unknown:
      read = pcx ? read_pcx(rt, f, picture) : read_bmp(rt, f, picture, true_colour);
      break;
  }
  if (!read) return false;
  warn_partly_transparent(rt, f, picture);
  // Without a target palette the picture keeps its own colours: what it
  // marks see-through becomes colour 0 now.
  if (true_colour == TrueColour::refuse) settle_see_through_entries(picture);
  return true;
}

bool load_picture(RunContext& rt, File& f, Picture& picture, bool force_pcx, TrueColour true_colour) {
  return read_picture(rt, f, picture, force_pcx || lower_string(extension_of(f.name())) == ".pcx", true_colour);
}

bool read_picture_palette(RunContext& rt, File& f, Palette& palette) {
  if (has_png_signature(f)) return read_png_palette(rt, f, palette);
  return read_bmp_palette(rt, f, palette);
}

// ---------------------------------------------------------------- writing

bool save_picture(RunContext& rt, File& f, const Picture& picture, PictureKind kind, bool saving_line) {
  // The carriage return lets the next console output overwrite the line.
  if (saving_line) rt.console.write("Saving " + f.name() + "        \r");
  switch (kind) {
    case PictureKind::pcx:
      return write_pcx(rt, f, picture);
    case PictureKind::png:
      return write_png(rt, f, picture);
    case PictureKind::bmp:
      break;
  }
  return write_bmp(rt, f, picture);
}

bool save_picture_output(RunContext& rt, File& f, const Picture& picture, PictureKind kind, bool saving_line) {
  if (save_picture(rt, f, picture, kind, saving_line)) return finish_output(f);
  delete_output(f);
  return false;
}

}  // namespace kit
