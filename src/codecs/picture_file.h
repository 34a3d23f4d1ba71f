// Picture files of every kind the kit reads and writes: which codec reads a
// file (its signature, else its name or the caller's word), which writes one
// (the kind the caller asks for), and the palette of a picture file.
#pragma once

#include "codecs/codec.h"
#include "common/file.h"
#include "image/picture.h"

namespace kit {

enum class PictureKind { bmp, pcx, png };

// Reads the open file by its signature, whatever its name: as PNG, BMP or
// PCX when it begins like one. A file that begins like none of them is read
// as PCX when its name ends in ".pcx" (any case) or `force_pcx` is set, as
// BMP otherwise (and refused by that reader). Partly transparent pixels are
// reported in one warning line.
//
// `true_colour` says whether a target palette is given: keep (there is one)
// keeps a true-colour picture, and the colours a palette picture marks
// transparent, for the palette step; refuse (there is none) refuses a
// true-colour picture and turns the pixels of colours marked transparent into
// colour 0 at once. False after a message.
[[nodiscard]] bool load_picture(RunContext& rt, File& f, Picture& picture, bool force_pcx,
                                TrueColour true_colour = TrueColour::refuse);
// The same, with the caller choosing between PCX and BMP for a file without a
// known signature (the sprite makefile names the kind of each picture).
[[nodiscard]] bool read_picture(RunContext& rt, File& f, Picture& picture, bool pcx, TrueColour true_colour);

// The palette of a picture file, without its pixels (palgrab): a PNG by its
// signature, else a BMP. Anything else is refused as palgrab always has:
// "NAME is not a BMP file", and "NAME is not a 256 color BMP file" for a
// picture without a palette (true colour). False after a message.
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
