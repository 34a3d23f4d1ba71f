// Text between the kit (UTF-8) and the Windows API (UTF-16). Part of the
// Windows platform layer only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace kit {

// UTF-16 of UTF-8 text. Text that is not UTF-8 (a name in a makefile written
// on an older system) is read in the system's ANSI code page, as the
// programs of that system read it.
inline std::wstring to_wide(std::string_view text) {
  if (text.empty()) return {};
  UINT page = CP_UTF8;
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) {
    page = CP_ACP;
    n = MultiByteToWideChar(page, 0, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return {};
  }
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(page, page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

// UTF-8 of UTF-16 text.
inline std::string from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The text itself when it is UTF-8; else UTF-8 of it read in the ANSI code
// page, as to_wide reads it.
inline std::string as_utf8(std::string_view text) {
  if (text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0) > 0)
    return std::string(text);
  return from_wide(to_wide(text));
}

}  // namespace kit
