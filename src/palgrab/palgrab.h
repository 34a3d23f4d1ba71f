// palgrab: writes the colour table of a 256-colour BMP picture as a ".plt"
// or ".pal" palette file.
#pragma once

#include <string>
#include <vector>

#include "common/console.h"
#include "common/filesys.h"

namespace kit {

// `args` are the command-line arguments without the program name, taken by
// position: BMPFile [PaletteFile] [/p]. Returns the exit code: 0 on success
// and for the usage text, 1 after any failure it reports.
int run_palgrab(const std::vector<std::string>& args, Console& console);
int run_palgrab(const std::vector<std::string>& args, Console& console, FileSystem& fs);

}  // namespace kit
