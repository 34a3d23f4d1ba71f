// Picture files of every kind the kit reads and writes: which codec reads a
// file (its signature, else its name or the caller's word), which writes one
// (the kind the caller asks for), and the palette of a picture file.
#pragma once

#include "codecs/codec.h"
#include "common/file.h"
#include "image/picture.h"

namespace kit {

enum class PictureKind { bmp, pcx, png };

// Reads the open file as PNG when it begins with the PNG signature, whatever
// its name; otherwise as PCX when its name ends in ".pcx" (any case) or when
// `force_pcx` is set, as BMP otherwise. A name ending in ".png" without the
// signature is refused ("Not a PNG"). A true-colour picture is kept for the
// palette step when `true_colour` is keep (the caller names a target
// palette), and refused otherwise. False after a message.
[[nodiscard]] bool load_picture(RunContext& rt, File& f, Picture& picture, bool force_pcx,
                                TrueColour true_colour = TrueColour::refuse);
// The same, with the caller choosing between PCX and BMP (the sprite
// makefile names the kind of each picture).
[[nodiscard]] bool read_picture(RunContext& rt, File& f, Picture& picture, bool pcx, TrueColour true_colour);

// The palette of a picture file, without its pixels (palgrab): a PNG by its
// signature, else a BMP; a name ending in ".png" without the signature is
// refused ("Not a PNG"). False after a message.
[[nodiscard]] bool read_picture_palette(RunContext& rt, File& f, Palette& palette);

// Writes the picture as `kind` into a file the caller created; false after
// "Write fault" (see the writers). With `saving_line` it first writes "Saving
// <name>" and eight blanks ended by a carriage return alone (the extractor's
// progress).
[[nodiscard]] bool save_picture(RunContext& rt, File& f, const Picture& picture, PictureKind kind, bool saving_line);

// save_picture into an output the caller created, which then takes the place
// of its target (finish_output). An output that could not be written or put
// in place is deleted; false then.
[[nodiscard]] bool save_picture_output(RunContext& rt, File& f, const Picture& picture, PictureKind kind,
                                       bool saving_line);

}  // namespace kit
