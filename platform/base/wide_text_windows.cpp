/*
 * Converts by calling the system twice, first to measure the result and then to fill a string of
 * exactly that size.
 */
#include "platform/base/wide_text_windows.h"

#include <windows.h>

#include <climits>

namespace platform {

std::optional<std::wstring> WideFromUtf8(std::string_view text) {
  // The system call fails on a length of zero, which would make valid empty text look malformed.
  if (text.empty()) return std::wstring();
  if (text.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int needed =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (needed <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), needed) !=
      needed) {
    return std::nullopt;
  }
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  // The length is passed explicitly, so no terminator is counted: L"é" is one unit and gives 2
  // here.
  const int needed =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), needed, nullptr, nullptr);
  return narrow;
}

}  // namespace platform
