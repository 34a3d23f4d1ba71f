// The Windows command line, read as a POSIX shell hands its words over.
// Part of the Windows platform layer only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The arguments of a command line after the program's name, in UTF-8,
// split as CommandLineToArgvW (and the C runtime) split it. cmd and
// PowerShell pass "*" and "?" on as typed, so they are expanded here as a
// POSIX shell expands them: in the file part of an argument (the folders
// before it are taken as typed), each match in the folder in order of the
// names (case ignored, as Windows lists them), a name beginning with "."
// or a hidden file only by a pattern that begins with "."; "*" and "?" that
// were quoted stay as they are, as does a pattern that matches nothing and
// an argument that begins with "/" or "-" (a switch, like sprdump's "/*").
// Names match whatever their case, as the file system finds them.
std::vector<std::string> arguments_of_command_line(std::wstring_view line);

}  // namespace kit
