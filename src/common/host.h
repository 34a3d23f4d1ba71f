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
// given (the shell has expanded its wildcards); on Windows the command line
// as typed, split as the C runtime splits it, so that names in any script
// survive, with the wildcards "*" and "?" in the file part of an unquoted
// argument expanded as a POSIX shell expands them (see host_win32.h).
std::vector<std::string> host_arguments(int argc, char** argv);

// True when the program runs on a console window that was opened for it
// alone, as Windows opens one for a program started from Explorer (a
// double-click, or files dropped on it): the window closes when the program
// ends, so nobody could read what it said unless it waits. False on POSIX,
// and on Windows when started from cmd, PowerShell, a batch file or another
// program that has the console too, with input or output redirected, or
// without a console window (CREATE_NO_WINDOW).
bool host_console_is_its_own();

// Drops the keys pressed so far, writes `prompt` as a line and waits until
// a key is pressed on the console. Does nothing when there is no console to
// read.
void host_wait_for_key(std::string_view prompt);

// Makes `folder` the program's working folder; false when it cannot.
bool host_set_working_folder(const std::string& folder);

// The kind of system, for the few texts that speak of it: the examples and
// the exit-status wording of the help.
enum class HostKind { posix, windows };
HostKind host_kind();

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
