#include <windows.h>

#include <vector>

#include "platform/base/wide_text_windows.h"
#include "platform/module_path.h"

namespace platform {

std::string ModuleFileName() {
  // The system cuts a name that does not fit and says so only by filling the buffer to
  // the end: grow it until the name fits, up to the longest path there is.
  std::vector<wchar_t> buffer(MAX_PATH);
  while (buffer.size() <= 32768) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return Utf8FromWide(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

std::string ModuleDirectory() {
  // Cut after the last backslash or colon; a slash separates too.
  const std::string file = ModuleFileName();
  const auto cut = file.find_last_of("\\/:");
  if (cut == std::string::npos) return {};
  return file.substr(0, cut + 1);
}

}  // namespace platform
