/*
 * Supplies the host facts on POSIX systems from the standard calls. Memory comes from sysconf,
 * arguments from argv as given, console text goes straight to stdout, and the display check reads
 * the environment.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "common/host.h"
#include "common/posix_system.h"

namespace kit {

uint64_t host_physical_memory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return 0;
  // Multiplied in 64 bits: 4194304 pages of 4096 bytes give 17179869184, more than a 32-bit long
  // holds.
  return uint64_t(pages) * uint64_t(page);
}

void host_advise_huge_pages(void* start, size_t size) { posix_system::advise_huge_pages(start, size); }

std::vector<std::string> host_arguments(int argc, char** argv) {
  // argv[0] is the program's name and is left out; argc of 0 yields no arguments.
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
  // A display is lacking only when windows need a display server and neither variable is set.
  return posix_system::windows_need_display_server() && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

}  // namespace kit
