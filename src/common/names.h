// File-name operations. Names use "\" (and ":" after a drive letter) as their
// separators, the way the tools form them; the platform layer maps them onto
// the host's paths.
#pragma once

#include <string>
#include <string_view>

namespace kit {

char lower_char(char c);
std::string lower_string(std::string_view s);
char upper_char(char c);
std::string upper_string(std::string_view s);

// Appends "\" to a non-empty directory that does not already end in "\" or ":".
std::string ensure_backslash(std::string_view dir);

// Up to 8 lower-case characters of the name part before the first "." of the
// whole name: D:\ART\BRICKWALL.BMP gives "brickwal".
std::string base_name(std::string_view name);

// The extension including its ".", case unchanged, when the name ends in "."
// and up to three more characters; empty otherwise. WALL.TEXT gives "".
std::string extension_of(std::string_view name);

// Everything up to and including the last "\" or ":"; empty when there is none.
std::string directory_of(std::string_view name);

// base_name followed by extension_of.
std::string file_part(std::string_view name);

}  // namespace kit
