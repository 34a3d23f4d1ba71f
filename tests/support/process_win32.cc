// Running a program on Windows: CreateProcessW with a command line quoted
// the way the C runtime splits it again, standard output and error into one
// pipe, and the program's window kept off the screen.
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>

#include "common/text_win32.h"
#include "support/process.h"

namespace kit::testing {

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

// The environment block of the child: this process's, with PATH and the
// video driver set.
std::wstring environment_block(const std::wstring& path_front, const Environment& environment) {
  std::map<std::wstring, std::wstring, bool (*)(const std::wstring&, const std::wstring&)> vars(
      [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
      const std::wstring entry(p);
      const size_t eq = entry.find(L'=', 1);  // "=C:=C:\dir" entries start with "="
      if (eq == std::wstring::npos) continue;
      vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    FreeEnvironmentStringsW(env);
  }
  if (!path_front.empty()) vars[L"PATH"] = path_front + L";" + vars[L"PATH"];
  // No run can wait for keys: the viewer takes this as "no display".
  vars[L"SDL_VIDEODRIVER"] = L"dummy";
  for (const auto& [name, value] : environment) vars[to_wide(name)] = to_wide(value);
  std::wstring block;
  for (const auto& [name, value] : vars) block += name + L"=" + value + L'\0';
  block += L'\0';
  return block;
}

struct Limits {
  uint64_t memory_bytes = 0;  // 0: none
  unsigned cpu_seconds = 0;
};

ProcessResult run(const std::vector<std::string>& argv, const std::filesystem::path& dir, const std::string& path_front,
                  unsigned timeout_seconds, const Environment& environment, const Limits& limits) {
  ProcessResult result;
  if (argv.empty()) return result;
  std::wstring command_line;
  for (const std::string& a : argv) {
    if (!command_line.empty()) command_line += L' ';
    command_line += quoted(to_wide(a));
  }
  std::wstring block = environment_block(to_wide(path_front), environment);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_in =
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_in;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  const std::wstring directory = dir.wstring();
  // The limits hold from the first instruction: the program starts
  // suspended, in a job that has them.
  HANDLE job = nullptr;
  if (limits.memory_bytes || limits.cpu_seconds) {
    job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    if (limits.memory_bytes) {
      info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
      info.ProcessMemoryLimit = SIZE_T(limits.memory_bytes);
    }
    if (limits.cpu_seconds) {
      info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
      info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart = LONGLONG(limits.cpu_seconds) * 10000000;
    }
    if (job != nullptr) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
  }
  // Wine on a loaded machine has been seen to refuse one start in a few
  // hundred: a refused start is tried once more before it counts.
  BOOL started = FALSE;
  for (int attempt = 0; attempt < 2 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | CREATE_SUSPENDED, block.data(),
                             directory.c_str(), &startup, &process);
  }
  if (started) {
    if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
  }
  CloseHandle(write_end);
  if (null_in != INVALID_HANDLE_VALUE) CloseHandle(null_in);
  if (!started) {
    result.output = "CreateProcessW failed: error " + std::to_string(GetLastError()) + "\n";
    result.raw_output = result.output;
    CloseHandle(read_end);
    if (job != nullptr) CloseHandle(job);
    return result;
  }
  // A program still running at the deadline is ended; the pipe then closes.
  HANDLE watched = process.hProcess;
  HANDLE timer = nullptr;
  CreateTimerQueueTimer(
      &timer, nullptr,
      [](void* p, BOOLEAN) {
        if (WaitForSingleObject(static_cast<HANDLE>(p), 0) == WAIT_TIMEOUT)
          TerminateProcess(static_cast<HANDLE>(p), 999);
      },
      watched, timeout_seconds * 1000, 0, WT_EXECUTEONLYONCE);
  char buffer[4096];
  DWORD n = 0;
  std::string raw;
  while (ReadFile(read_end, buffer, sizeof buffer, &n, nullptr) && n > 0) raw.append(buffer, n);
  CloseHandle(read_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  if (timer != nullptr) DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code) && code != 999) result.exit_code = int(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (job != nullptr) CloseHandle(job);
  result.raw_output = raw;
  // Windows programs end their lines with CR LF; the tests compare the text.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    result.output += raw[i];
  }
  return result;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                          const std::string& path_front, unsigned timeout_seconds, const Environment& environment) {
  return run(argv, dir, path_front, timeout_seconds, environment, Limits{});
}

ProcessResult run_limited(const std::vector<std::string>& argv, const std::filesystem::path& dir, uint64_t memory_bytes,
                          unsigned cpu_seconds) {
  return run(argv, dir, {}, 120, {}, Limits{memory_bytes, cpu_seconds});
}

WindowlessRun run_without_window(const std::vector<std::string>& argv, unsigned timeout_seconds) {
  WindowlessRun result;
  std::wstring command_line;
  for (const std::string& a : argv) {
    if (!command_line.empty()) command_line += L' ';
    command_line += quoted(to_wide(a));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    return result;
  }
  result.process_id = process.dwProcessId;
  result.ended_in_time = WaitForSingleObject(process.hProcess, timeout_seconds * 1000) == WAIT_OBJECT_0;
  if (!result.ended_in_time) {
    TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD code = 0;
  if (result.ended_in_time && GetExitCodeProcess(process.hProcess, &code)) result.exit_code = int(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

bool on_windows() { return true; }

bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace kit::testing
