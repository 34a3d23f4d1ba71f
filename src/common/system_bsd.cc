// The BSDs and other POSIX systems: the plain ways (no open of a folder for
// searching only, each replace flushed on its own, no huge-page advice), and
// windows through an X11 or Wayland display server.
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

bool windows_need_display_server() { return true; }

}  // namespace kit::posix_system
