// What an existing file holds, as far as the kit can tell, and the rule that
// an output never replaces a file of another kind: a game file, palette or
// makefile is never written over a picture, and a picture never over a game
// file, palette or makefile. A wildcard that put a picture where an output
// was expected ("texpack *.bmp") would otherwise replace it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/filesys.h"

namespace kit {

enum class FileKind { none, picture, game_file, palette, makefile, other };

// The kind of the existing file `name`: by its first bytes where they say
// (the signatures of PNG, BMP and PCX pictures; BM textures; LFD resource
// files), else by its extension. `none` when there is no such file (or it is
// a directory or a device, which an output may be written to as it is).
FileKind existing_file_kind(FileSystem& fs, std::string_view name);

// The kind of a file that begins with `head` (at most 16 bytes are looked
// at) and has the extension `extension` (any case, with its dot).
FileKind file_kind_of(std::span<const uint8_t> head, std::string_view extension);

// What the message says a file of that kind holds: "a picture", "a game
// file", "a palette", "a makefile".
std::string_view kind_words(FileKind kind);

// The reason an output of kind `output` may not replace `name`, as the kit
// adds it to "Error creating file NAME": " (it holds a picture)"; empty when
// it may.
std::string refusal_to_replace(FileSystem& fs, std::string_view name, FileKind output);

}  // namespace kit
