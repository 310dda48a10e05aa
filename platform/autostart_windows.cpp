// The machine's Run key: Windows starts the program named by each of its string values
// when a user logs on.
#include "platform/autostart_windows.h"

#include <windows.h>

#include <optional>

#include "platform/base/wide_text_windows.h"

namespace platform {
namespace {

constexpr char kRunKeyPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// An unquoted path with blanks is read up to its first blank: "C:\Program Files\x.exe"
// would start "C:\Program" by whoever can plant such a program there.
std::wstring CommandFor(const std::wstring& program) {
  if (program.find_first_of(L" \t") == std::wstring::npos) return program;
  return L"\"" + program + L"\"";
}

class OpenKey {
 public:
  OpenKey() = default;
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY* place() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

RegistryKey MachineRunKey() { return {RegistryKey::Root::kLocalMachine, kRunKeyPath}; }

void SetAutostartValue(const RegistryKey& key, const std::string& name,
                       const std::string& program) {
  const std::optional<std::wstring> key_path = WideFromUtf8(key.path);
  const std::optional<std::wstring> value_name = WideFromUtf8(name);
  const std::optional<std::wstring> path = WideFromUtf8(program);
  if (!key_path || !value_name || !path || value_name->empty() || path->empty() ||
      path->find(L'\0') != std::wstring::npos) {
    throw AutostartWriteError(name);
  }
  // Only the right to set values is asked for: it is all we use, and a user who may set
  // values but not do everything else with the key can still register the program.
  const HKEY root =
      key.root == RegistryKey::Root::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  OpenKey opened;
  if (RegOpenKeyExW(root, key_path->c_str(), 0, KEY_SET_VALUE, opened.place()) != ERROR_SUCCESS) {
    throw AutostartWriteError(name);
  }
  const std::wstring data = CommandFor(*path);
  // The stored size counts the terminating zero.
  const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
  if (RegSetValueExW(opened.get(), value_name->c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(data.c_str()), bytes) != ERROR_SUCCESS) {
    throw AutostartWriteError(name);
  }
}

void SetLogonAutostartValue(const std::string& name, const std::string& program) {
  SetAutostartValue(MachineRunKey(), name, program);
}

}  // namespace platform
