// The few facts about the host that the kit asks for outside its files.
// Each host has its own implementation (host_posix.cc, host_win32.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The machine's physical memory in bytes; 0 when the host does not say.
uint64_t host_physical_memory();

// Tells the host that a large block will be used whole, so that it may back
// it with huge pages: a picture of many megabytes then costs a few dozen page
// faults instead of one for every 4 KB. Only a hint; hosts may ignore it.
void host_advise_huge_pages(void* start, size_t size);

// True when standard output is a terminal (not a pipe or a file).
bool host_stdout_is_terminal();

// The program's arguments after its own name, in UTF-8: on POSIX argv as
// given; on Windows the command line as typed, split as the C runtime splits
// it, so that names in any script survive.
std::vector<std::string> host_arguments(int argc, char** argv);

// Writes text to standard output: as it is on POSIX; on Windows with CR LF
// line ends, as Windows text consoles and tools expect.
void host_write_stdout(std::string_view text);
void host_flush_stdout();

// True when the host plainly has no display server to draw a window on, so
// that no window library need be asked: on X11 and Wayland hosts, neither
// DISPLAY nor WAYLAND_DISPLAY is set. False where windows need no such
// variable (macOS, Windows) or one is set.
bool host_lacks_display();

}  // namespace kit
