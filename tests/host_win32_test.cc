// The programs on Windows as its users start them: command lines as cmd and
// PowerShell pass them (wildcards unexpanded, quotes kept), makefiles that
// Notepad saved in the ANSI code page, and a console window that Explorer
// opened for the program alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>  // after windows.h, whose types it uses

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/host_win32.h"
#include "common/text_win32.h"
#include "support/picture_files.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> system_split(const std::wstring& line) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(from_wide(wide[i]));
  LocalFree(wide);
  return args;
}

// Without wildcards, the arguments are exactly those of CommandLineToArgvW,
// which splits as the C runtime does.
TEST(HostWin32, ArgumentsAreThoseOfTheSystem) {
  const wchar_t* lines[] = {
      L"texpack.exe",
      L"texpack.exe brick.bmp",
      L"\"C:\\Program Files\\texkit\\texpack.exe\" /t/2 sprite.bmp \"My Grate.bm\" game.pal",
      L"texpack \"My Art\"\\wall.bmp   out\\  \t x",
      L"texpack a\\\\\\\"b \"c\\\\\" d\\e \"\" end",
      L"texpack \"a \"\"quoted\"\" word\" \"open",
      L"texpack \"\"\"three\"\"\" wände ЖΩ.bmp",
      L"texpack /m \"C:\\mods\\\" next",
  };
  for (const wchar_t* line : lines) {
    EXPECT_EQ(arguments_of_command_line(line), system_split(line)) << from_wide(line);
  }
}

// "*" and "?" in the file part of an argument stand for the names that
// match, sorted as Windows lists them; everything else is as typed.
TEST(HostWin32, WildcardsAreExpandedAsAShellWould) {
  testing::TempDir dir;
  for (const char* name : {"b.bm", "A.bm", "c.BM", "wall.bmp", ".dot.bm", "hid.bm", "sub/x.bm", "My Art/m.bm"}) {
    dir.write(name, std::string("x"));
  }
  ASSERT_TRUE(SetFileAttributesW((dir.path() / "hid.bm").c_str(), FILE_ATTRIBUTE_HIDDEN));
  const std::wstring folder = dir.path().wstring();
  const std::string d = from_wide(folder);
  // The folder is quoted on each line, as a folder with blanks would be
  // (a backslash before a quote would make the quote a character).
  const std::wstring q = L"\"" + folder + L"\"";
  struct Case {
    std::wstring args;
    std::vector<std::string> expected;
  } cases[] = {
      {q + L"\\*.bm", {d + "\\A.bm", d + "\\b.bm", d + "\\c.BM"}},
      {q + L"/?.BM", {d + "/A.bm", d + "/b.bm", d + "/c.BM"}},
      {q + L"\\B*", {d + "\\b.bm"}},
      {q + L"\\.*", {d + "\\.dot.bm"}},
      {q + L"\\*", {d + "\\A.bm", d + "\\b.bm", d + "\\c.BM", d + "\\My Art", d + "\\sub", d + "\\wall.bmp"}},
      {q + L"\\*.bm /t " + q + L"\\w*", {d + "\\A.bm", d + "\\b.bm", d + "\\c.BM", "/t", d + "\\wall.bmp"}},
      {L"\"" + folder + L"\\My Art\"\\*", {d + "\\My Art\\m.bm"}},
      // As typed: no match, a quoted pattern, a wildcard in a folder, switches.
      {q + L"\\*.xyz", {d + "\\*.xyz"}},
      {L"\"" + folder + L"\\*.bm\"", {d + "\\*.bm"}},
      {L"\"" + folder + L"\\*\".bm", {d + "\\*.bm"}},
      {q + L"\\*\\x.bm", {d + "\\*\\x.bm"}},
      {L"/* -?", {"/*", "-?"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arguments_of_command_line(L"texdump.exe " + c.args), c.expected) << from_wide(c.args);
  }
}

// cmd hands "*.bm" over as typed: the program names each file itself.
TEST(HostWin32, ProgramsExpandWildcards) {
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(8, 8)));
  const std::string bin = (fs::path(KIT_BIN_DIR) / "texdump").string();
  for (const char* name : {"one.bm", "two.bm"}) {
    ASSERT_EQ(
        testing::run_process({(fs::path(KIT_BIN_DIR) / "texpack").string(), "pic.bmp", name}, dir.path()).exit_code, 0);
  }
  testing::ProcessResult r = testing::run_process({bin, "/x", "o*.bm"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(dir.exists("one.pcx")) << r.output;
  r = testing::run_process({bin, "*.xyz"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "Error opening file *.XYZ (no such file or directory)\n");
}

// A makefile that Notepad saved as "ANSI": the names it makes are spelt as
// typed, and what the program says is UTF-8 in a pipe.
TEST(HostWin32, AnsiMakefileNamesAsTyped) {
  BOOL lossy = FALSE;
  char ansi[16] = {};
  const int n = WideCharToMultiByte(CP_ACP, 0, L"tür", 3, ansi, sizeof ansi, nullptr, &lossy);
  if (n != 3 || lossy) GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no ü";
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(8, 8)));
  dir.write("mk.txt", "SIMPLE " + std::string(ansi, 3) + ".bm\r\npic.bmp\r\n\r\n");
  const testing::ProcessResult r =
      testing::run_process({(fs::path(KIT_BIN_DIR) / "texpack").string(), "/m", "mk.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "Writing T\xC3\xBCR.BM: Uncompressed\n");
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().wstring());
  EXPECT_NE(std::find(names.begin(), names.end(), L"tür.bm"), names.end()) << "not created as typed";
}

// ---------------------------------------------------------------- Explorer

// A program started as Explorer starts it: on a console window of its own,
// in the program's folder, with the full paths of the files dropped on it.
// The test joins that console to read the screen and press a key.
class ExplorerRun {
 public:
  explicit ExplorerRun(const std::vector<std::wstring>& dropped) {
    const std::wstring program = (fs::path(KIT_BIN_DIR) / "texpack.exe").wstring();
    std::wstring command = L"\"" + program + L"\"";
    for (const std::wstring& path : dropped) command += L" \"" + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    const std::wstring where = fs::path(KIT_BIN_DIR).wstring();
    started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                              where.c_str(), &startup, &child_) != 0;
  }
  ~ExplorerRun() {
    if (!started_) return;
    if (WaitForSingleObject(child_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(child_.hProcess, 9);
    CloseHandle(child_.hThread);
    CloseHandle(child_.hProcess);
    FreeConsole();
  }
  bool started() const { return started_; }

  // The test joins the program's console only once the program has made
  // up its mind about it: it counts the programs on its console when it
  // starts, and the test would be one more.
  //
  // Waits until `done` holds, while the program runs.
  bool runs_until(const std::function<bool()>& done) const {
    for (int i = 0; i < 600; ++i) {
      if (done()) return true;
      if (!running()) return false;
      Sleep(100);
    }
    return false;
  }
  // Waits until the program waits: it runs, and has used no processor time
  // for a second.
  bool waits() const {
    uint64_t last = ~uint64_t(0);
    for (int i = 0; i < 120; ++i) {
      FILETIME created, ended, kernel, user;
      if (!GetProcessTimes(child_.hProcess, &created, &ended, &kernel, &user)) return false;
      const uint64_t used = (uint64_t(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) +
                            (uint64_t(user.dwHighDateTime) << 32 | user.dwLowDateTime);
      if (used != 0 && used == last) return true;
      last = used;
      if (WaitForSingleObject(child_.hProcess, 1000) == WAIT_OBJECT_0) return false;
    }
    return false;
  }

  // Joins the program's console; false when it has none to join.
  bool attach() {
    FreeConsole();
    for (int i = 0; i < 300; ++i) {
      if (AttachConsole(child_.dwProcessId)) return true;
      if (WaitForSingleObject(child_.hProcess, 100) == WAIT_OBJECT_0) return false;
    }
    return false;
  }

  // What the console window shows, row after row.
  std::wstring screen() const {
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    std::wstring text;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info)) {
      const SHORT width = info.dwSize.X;
      for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        std::wstring row(size_t(width), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(out, row.data(), DWORD(width), COORD{0, y}, &read);
        while (!row.empty() && row.back() == L' ') row.pop_back();
        text += row + L"\n";
      }
    }
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return text;
  }

  // Waits until the screen shows `text`, while the program runs.
  bool shows(const std::wstring& text) const {
    for (int i = 0; i < 600; ++i) {
      if (screen().find(text) != std::wstring::npos) return true;
      if (WaitForSingleObject(child_.hProcess, 100) == WAIT_OBJECT_0) return screen().find(text) != std::wstring::npos;
    }
    return false;
  }
  bool running() const { return WaitForSingleObject(child_.hProcess, 0) == WAIT_TIMEOUT; }

  void press_key() {
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD keys[2]{};
    for (int i = 0; i < 2; ++i) {
      keys[i].EventType = KEY_EVENT;
      keys[i].Event.KeyEvent.bKeyDown = i == 0;
      keys[i].Event.KeyEvent.wRepeatCount = 1;
      keys[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
      keys[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
    }
    DWORD written = 0;
    WriteConsoleInputW(in, keys, 2, &written);
    CloseHandle(in);
  }

  // The exit code once the program has ended, -1 if it does not end.
  int exit_code() {
    if (WaitForSingleObject(child_.hProcess, 20000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(child_.hProcess, &code);
    return int(code);
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION child_{};
};

const std::wstring kPrompt = L"Press any key to close this window.";

// Wine without a display gives a program a console that shows nothing and
// reads no keys. (scripts/build-windows runs these tests on a virtual X
// server, and fails when they are skipped.)
bool no_console_windows() { return testing::under_wine() && GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) == 0; }

TEST(ExplorerStart, ADroppedMakefileRunsInItsFolderAndWaitsForAKey) {
  if (no_console_windows()) GTEST_SKIP() << "Wine makes console windows only on a display";
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(8, 8)));
  // Its names are found beside it, and a name in the ANSI code page is shown
  // in the window as typed.
  char ansi[16] = {};
  BOOL lossy = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, 0, L"tür", 3, ansi, sizeof ansi, nullptr, &lossy);
  ASSERT_TRUE(n == 3 && !lossy) << "the ANSI code page " << GetACP() << " has no ü";
  dir.write("mk.txt", "SIMPLE " + std::string(ansi, 3) + ".bm\r\npic.bmp\r\n\r\n");
  ExplorerRun run({(dir.path() / "mk.txt").wstring()});
  ASSERT_TRUE(run.started());
  const fs::path made = dir.path() / fs::path(L"tür.bm");
  ASSERT_TRUE(run.runs_until([&] { return fs::exists(made); })) << "no tür.bm beside the makefile";
  ASSERT_TRUE(run.attach()) << "the program had no console of its own";
  EXPECT_TRUE(run.shows(kPrompt)) << from_wide(run.screen());
  EXPECT_TRUE(run.running()) << "the window closed without waiting";
  const std::wstring screen = run.screen();
  EXPECT_NE(screen.find(L"Writing TüR.BM: Uncompressed\n\n" + kPrompt), std::wstring::npos) << from_wide(screen);
  run.press_key();
  EXPECT_EQ(run.exit_code(), 0);
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().wstring());
  EXPECT_NE(std::find(names.begin(), names.end(), L"tür.bm"), names.end()) << "not created as typed";
  EXPECT_FALSE(fs::exists(fs::path(KIT_BIN_DIR) / fs::path(L"tür.bm")));
}

TEST(ExplorerStart, ADoubleClickShowsTheUsageAndWaits) {
  if (no_console_windows()) GTEST_SKIP() << "Wine makes console windows only on a display";
  // Without a file to show that the program has counted the programs on its
  // console, the test knows it only by the program going idle. On a loaded
  // machine a program may stall for as long before it counts: the test,
  // joining then, makes two, and the program ends at once as from cmd. Such
  // a run is started again; a program that never waits fails every time.
  std::unique_ptr<ExplorerRun> started;
  for (int attempt = 1;; ++attempt) {
    started = std::make_unique<ExplorerRun>(std::vector<std::wstring>{});
    ASSERT_TRUE(started->started());
    ASSERT_TRUE(started->waits()) << "the window closed without waiting";
    if ((started->attach() && started->shows(kPrompt)) || attempt == 3) break;
  }
  ExplorerRun& run = *started;
  ASSERT_TRUE(run.shows(kPrompt)) << from_wide(run.screen());
  EXPECT_NE(run.screen().find(L"TEXPACK - converts"), std::wstring::npos) << from_wide(run.screen());
  EXPECT_TRUE(run.running());
  run.press_key();
  EXPECT_EQ(run.exit_code(), 0);
}

// Build tools and scripts may start a program without a console window
// (CREATE_NO_WINDOW): it gets a console of its own that nobody sees, and
// must not wait for a key there.
TEST(ExplorerStart, WithoutAConsoleWindowNothingWaits) {
  const testing::WindowlessRun run =
      testing::run_without_window({(fs::path(KIT_BIN_DIR) / "texpack.exe").string()}, 20);
  ASSERT_NE(run.process_id, 0u) << "texpack.exe did not start";
  EXPECT_TRUE(run.ended_in_time) << "texpack waited for a key on a console nobody sees";
  EXPECT_EQ(run.exit_code, 0);
}

// From a command line (here: a pipe, as in a script) nothing waits.
TEST(ExplorerStart, ScriptsNeverWait) {
  testing::TempDir dir;
  const testing::ProcessResult r =
      testing::run_process({(fs::path(KIT_BIN_DIR) / "texpack").string()}, dir.path(), {}, 20);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output.find("Press any key"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace kit
