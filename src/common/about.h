// What every program of the kit says about itself: the usage text it shows
// without a file name, the complete help of "--help" and the version of
// "--version".
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/host.h"

namespace kit {

// The kit's version, as the build gives it (for example "0.1.0").
std::string_view kit_version();

struct ProgramTexts {
  std::string_view name;                    // "texpack"
  std::span<const std::string_view> usage;  // the usage text, line by line, exactly as it always was
  std::span<const std::string_view> help;   // the complete help, in pieces of whole lines
};

// Pieces of help that several programs share.
inline constexpr std::string_view kHelpSwitches =
    "Switches are / or - and a letter, in any case, anywhere on the line; several\n"
    "may be written together (/t/2). Names are found whatever their case; an output\n"
    "is created in the case you typed it. A # ends the command line.\n";
inline constexpr std::string_view kHelpPicturesRead =
    "Pictures read (whatever their name, by their contents; /x forces PCX):\n"
    "  BMP  1, 2, 4 and 8 bits per pixel, uncompressed or run-length coded (RLE4,\n"
    "       RLE8); 24 and 32-bit true colour when a palette to convert to is given\n"
    "  PCX  256 colours\n"
    "  PNG  palette pictures of 1 to 8 bits, greyscale of up to 8 bits; RGB and RGBA\n"
    "       when a palette to convert to is given (fully see-through pixels become\n"
    "       colour 0)\n";
inline constexpr std::string_view kHelpPicturesWritten =
    "Pictures written: 256-colour BMP; PCX when the picture's name ends in .pcx or\n"
    "with /x; PNG when the name ends in .png.\n";
inline constexpr std::string_view kHelpExitStatus =
    "Exit status: 0 when everything asked for was done (warnings allowed), 1 when\n"
    "anything was not. No run replaces a file it was not asked to: a failed output\n"
    "is discarded and the file it was to replace is left as it was.\n";
inline constexpr std::string_view kHelpDocs =
    "More: BMPORV.TXT (the kit, its pictures and palettes, every message) and\n"
    "MAKEFILE.TXT (both makefile languages), ARTISTS.md (saving pictures from paint\n"
    "programs, how colours are picked, see-through parts), installed with the kit's\n"
    "documentation; the man pages texpack(1), texdump(1), sprpack(1), sprdump(1), palgrab(1).\n";

// What Windows says in their place: the exit status is the errorlevel of
// cmd, and the documents are in the zip, which has no man pages.
inline constexpr std::string_view kHelpExitStatusWindows =
    "Errorlevel: 0 when everything asked for was done (warnings allowed), 1 when\n"
    "anything was not (echo %ERRORLEVEL% in cmd, if errorlevel 1 in a batch file,\n"
    "$LASTEXITCODE in PowerShell). No run replaces a file it was not asked to: a\n"
    "failed output is discarded and the file it was to replace is left as it was.\n";
inline constexpr std::string_view kHelpDocsWindows =
    "A * or ? in the last part of a name stands for every file that matches\n"
    "(art\\*.bmp), as on Linux. Dropped on a program in Explorer, a file is worked\n"
    "on in its own folder: what the program writes lands beside it.\n"
    "More: README.txt beside the programs (the first steps), and in the folder\n"
    "docs: BMPORV.TXT (the kit, its pictures and palettes, every message),\n"
    "MAKEFILE.TXT (both makefile languages) and ARTISTS.md (saving pictures from\n"
    "paint programs, how colours are picked, see-through parts).\n";

// Writes the usage text.
void write_usage(Console& console, const ProgramTexts& texts);

// Writes the complete help as the host's users read it. The texts are
// written for POSIX; on Windows the shared pieces about the exit status and
// the documents are those of Windows, "exit status" is "errorlevel", and
// the "/" between the folders of a name (art/g.png, out/) is "\".
void write_help(Console& console, const ProgramTexts& texts, HostKind host);

// When `args` is exactly {"--help"}, writes the complete help for this
// host; when it is exactly {"--version"}, writes "<program> (texkit)
// <version>". Either way the result is the exit code, 0. For any other command line the result is
// empty and nothing is written, so a program goes on with its own reading of
// the arguments.
std::optional<int> answer_help_or_version(const std::vector<std::string>& args, const ProgramTexts& texts,
                                          Console& console);

}  // namespace kit
