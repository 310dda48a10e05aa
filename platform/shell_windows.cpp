#include <windows.h>
// The shell's declarations need those of <windows.h> first.
#include <shellapi.h>

#include "platform/base/wide_text_windows.h"
#include "platform/shell.h"

namespace platform {

void OpenAddress(const std::string& address) {
  const std::optional<std::wstring> wide = WideFromUtf8(address);
  if (!wide) return;
  // The outcome does not matter: with no program to open the address, nothing happens.
  (void)ShellExecuteW(nullptr, L"open", wide->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace platform
