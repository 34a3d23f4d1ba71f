/*
 * Picks the codec for each picture file. Reading checks the PNG signature first, refuses a ".png"
 * name that lacks it, and otherwise takes PCX or BMP as the caller's flag says; palette reading
 * does the same with BMP as the only fallback. Writing dispatches on the requested kind, and for
 * outputs either finishes the file into place or deletes it.
 */
#include "codecs/picture_file.h"

#include <string>

#include "codecs/bmp.h"
#include "codecs/pcx.h"
#include "codecs/png.h"
#include "common/names.h"

namespace kit {

namespace {

// The extension is compared lower-cased, so "PIC.Png" counts.
bool named_png(const File& f) { return lower_string(extension_of(f.name())) == ".png"; }

}  // namespace

// ---------------------------------------------------------------- reading

bool read_picture(RunContext& rt, File& f, Picture& picture, bool pcx, TrueColour true_colour) {
  // The signature decides before the name does: a PNG saved under another
  // extension is still read as PNG.
  if (has_png_signature(f)) return read_png(rt, f, picture, true_colour);
  if (named_png(f)) {
    report_file_error(rt, "Not a PNG", f);
    return false;
  }
  return pcx ? read_pcx(rt, f, picture) : read_bmp(rt, f, picture, true_colour);
}

bool load_picture(RunContext& rt, File& f, Picture& picture, bool force_pcx, TrueColour true_colour) {
  // A ".pcx" name in any case selects PCX just as force_pcx does.
  return read_picture(rt, f, picture, force_pcx || lower_string(extension_of(f.name())) == ".pcx", true_colour);
}

bool read_picture_palette(RunContext& rt, File& f, Palette& palette) {
  if (has_png_signature(f)) return read_png_palette(rt, f, palette);
  if (named_png(f)) {
    report_file_error(rt, "Not a PNG", f);
    return false;
  }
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
      // BMP, and any value the switch does not name, reaches write_bmp after it.
      break;
  }
  return write_bmp(rt, f, picture);
}

bool save_picture_output(RunContext& rt, File& f, const Picture& picture, PictureKind kind, bool saving_line) {
  // finish_output's result is returned as is, so failing to put the output in place also yields
  // false.
  if (save_picture(rt, f, picture, kind, saving_line)) return finish_output(f);
  delete_output(f);
  return false;
}

}  // namespace kit
