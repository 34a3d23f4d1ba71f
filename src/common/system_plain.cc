// The plain ways, for the POSIX systems other than Linux (macOS, the BSDs):
// no open of a folder for searching only, no flush of a whole file system
// (each replace is flushed on its own), no huge-page advice. Whether windows
// need a display server is each system's own (system_macos.cc,
// system_bsd.cc).
#include <errno.h>

#include "common/posix_system.h"

namespace kit::posix_system {

int open_unlisted_folder(const char* path) {
  (void)path;
  errno = EACCES;
  return -1;
}

bool flushes_file_systems() { return false; }

int flush_file_system(int fd) {
  (void)fd;
  return ENOTSUP;
}

void advise_huge_pages(void* start, size_t size) {
  (void)start;
  (void)size;
}

}  // namespace kit::posix_system
