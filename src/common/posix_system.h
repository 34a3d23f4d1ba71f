// What tells the POSIX systems apart, for the POSIX files of the platform
// layer: one file per system (system_linux.cc, system_macos.cc and
// system_bsd.cc for the BSDs and other POSIX systems), of which the build
// takes the host's. macOS and the BSDs take the plain ways of
// system_plain.cc where their systems have no better one.
#pragma once

#include <cstddef>

namespace kit::posix_system {

// Opens a folder that may be written and searched but not listed (open
// refused it with EACCES), to create files in it; -1 where the system has no
// such open.
int open_unlisted_folder(const char* path);

// Whether flush_file_system flushes a whole file system at once (syncfs),
// so that many replaces can be held back and flushed together.
bool flushes_file_systems();
// Flushes the file system holding the open file `fd`: 0, or the error.
int flush_file_system(int fd);

// Asks for huge pages behind the whole huge pages inside a large block.
void advise_huge_pages(void* start, size_t size);

// Whether a window needs a display server (X11 or Wayland) named in the
// environment.
bool windows_need_display_server();

}  // namespace kit::posix_system
