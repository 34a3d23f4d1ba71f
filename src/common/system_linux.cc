// Linux: searching a folder it may not list (O_PATH), one flush of a whole
// file system (syncfs), huge pages, windows through X11 or Wayland.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "common/posix_system.h"

namespace kit::posix_system {

int open_unlisted_folder(const char* path) { return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC); }

bool flushes_file_systems() { return true; }

int flush_file_system(int fd) { return ::syncfs(fd) == 0 ? 0 : errno; }

void advise_huge_pages(void* start, size_t size) {
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const auto begin = reinterpret_cast<uintptr_t>(start);
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

bool windows_need_display_server() { return true; }

}  // namespace kit::posix_system
