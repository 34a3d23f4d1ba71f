#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/host.h"

namespace kit {

uint64_t host_physical_memory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return 0;
  return uint64_t(pages) * uint64_t(page);
}

void host_advise_huge_pages(void* start, size_t size) {
#if defined(MADV_HUGEPAGE)
  // Only the whole huge pages inside the block can be advised.
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const auto begin = reinterpret_cast<uintptr_t>(start);
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)start;
  (void)size;
#endif
}

std::vector<std::string> host_arguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool host_stdout_is_terminal() { return isatty(fileno(stdout)) != 0; }

void host_write_stdout(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void host_flush_stdout() { std::fflush(stdout); }

bool host_console_is_its_own() { return false; }  // a terminal outlives its programs

void host_wait_for_key(std::string_view prompt) { (void)prompt; }

bool host_set_working_folder(const std::string& folder) { return chdir(folder.c_str()) == 0; }

HostKind host_kind() { return HostKind::posix; }

bool host_lacks_display() {
#if defined(__linux__) || defined(__FreeBSD__)
  return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
#else
  return false;  // macOS draws without a display server
#endif
}

}  // namespace kit
