// What a Windows user sets and does stays safe: a run stopped at the console
// leaves no temporary behind (by Ctrl+Break), a read-only file or one that
// another program holds open is refused with its reason and kept, and a
// temporary left by a killed run goes with the next output to its target
// (safety_posix_test.cc has the POSIX forms).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "common/console.h"
#include "support/picture_files.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "texpack/texpack.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

TEST(Safety, AnInterruptedRunLeavesNoTemporary) {
  testing::TempDir dir;
  // The picture is a pipe nobody writes to: texpack has made its temporary
  // for old.bm and waits for the picture.
  const std::wstring pipe_name = L"\\\\.\\pipe\\texkit-test-" + std::to_wstring(GetCurrentProcessId());
  HANDLE pipe =
      CreateNamedPipeW(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  dir.write("old.bm", std::string("the user's texture"));
  dir.write("mk.txt",
            "SIMPLE old.bm\r\n\\\\.\\pipe\\texkit-test-" + std::to_string(GetCurrentProcessId()) + "\r\n\r\n");
  // In a process group of its own on this console (one is made when the
  // tests run without), so that Ctrl+Break reaches it alone.
  DWORD mode = 0;
  const bool made_console =
      !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) && GetConsoleWindow() == nullptr && AllocConsole();
  std::wstring command = L"\"" + (fs::path(KIT_BIN_DIR) / "texpack.exe").wstring() + L"\" /m mk.txt";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const std::wstring where = dir.path().wstring();
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                             where.c_str(), &startup, &child));
  auto temporaries = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) n += e.path().extension() == ".tmp";
    return n;
  };
  for (int i = 0; i < 6000 && temporaries() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(temporaries(), 1);
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, child.dwProcessId)) {
    const DWORD error = GetLastError();
    TerminateProcess(child.hProcess, 1);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CloseHandle(pipe);
    if (made_console) FreeConsole();
    // Wine keeps its consoles on the host's terminal and cannot always
    // deliver a console event to another process there.
    if (testing::under_wine()) GTEST_SKIP() << "Wine could not send Ctrl+Break here (error " << error << ")";
    FAIL() << "Ctrl+Break could not be sent (error " << error << ")";
  }
  if (WaitForSingleObject(child.hProcess, 20000) != WAIT_OBJECT_0) {
    TerminateProcess(child.hProcess, 1);
    ADD_FAILURE() << "Ctrl+Break did not end texpack";
  }
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  EXPECT_EQ(code, DWORD(STATUS_CONTROL_C_EXIT));
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  CloseHandle(pipe);
  if (made_console) FreeConsole();
  EXPECT_EQ(temporaries(), 0);
  const auto kept = dir.read("old.bm");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's texture");
}

std::string text(const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); }

// A read-only file is refused as copy refuses it; one that another program
// holds open cannot be replaced. Either stays as it was, and the message
// says why.
TEST(Safety, ReadOnlyAndInUseFilesAreRefusedAndKept) {
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(12, 9)));
  dir.write("ro.bm", std::string("read-only"));
  dir.write("open.bm", std::string("held open"));
  const std::wstring read_only = (dir / "ro.bm").wstring();
  ASSERT_TRUE(SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  // Open for reading as Notepad or a viewer may hold it: without sharing
  // its deletion.
  HANDLE held = CreateFileW((dir / "open.bm").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  testing::ChangeDir cd(dir.path());
  struct Case {
    const char* output;
    const char* message;
    const char* kept;
  } cases[] = {
      {"ro.bm", "Error creating file RO.BM (file is write-protected)", "read-only"},
      {"open.bm", "Error creating file OPEN.BM (in use)", "held open"},
  };
  for (const Case& c : cases) {
    StringConsole console;
    EXPECT_EQ(run_texpack({"pic.bmp", c.output}, console), 1) << c.output;
    EXPECT_EQ(console.text(), c.message);
    EXPECT_EQ(text(dir.read(c.output)), c.kept);
  }
  CloseHandle(held);
  EXPECT_TRUE(GetFileAttributesW(read_only.c_str()) & FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// A temporary that a killed run left is removed by the next output to its
// target once its process has ended; one of a running process stays.
TEST(Safety, ALeftoverOfAnEndedRunGoesWithTheNextOutput) {
  // A process that has ended: texpack --version (ended either way: a
  // program that hangs fails its own test, not this one).
  const testing::WindowlessRun ended =
      testing::run_without_window({(fs::path(KIT_BIN_DIR) / "texpack.exe").string(), "--version"}, 20);
  ASSERT_NE(ended.process_id, 0u) << "texpack.exe did not start";
  const std::string dead = std::to_string(ended.process_id);
  testing::TempDir dir;
  dir.write("pic.bmp", testing::make_bmp(testing::sample_picture(12, 9)));
  dir.write("old.bm", std::string("earlier"));
  const std::string removed = "old.bm.texkit-" + dead + ".tmp";
  const std::string kept = "old.bm.texkit-" + std::to_string(GetCurrentProcessId()) + "-2.tmp";
  dir.write(removed, std::string("left over"));
  dir.write(kept, std::string("left over"));
  testing::ChangeDir cd(dir.path());
  StringConsole console;
  ASSERT_EQ(run_texpack({"pic.bmp", "old.bm"}, console), 0) << console.text();
  EXPECT_FALSE(dir.exists(removed));
  EXPECT_TRUE(dir.exists(kept));
}

}  // namespace
}  // namespace kit
