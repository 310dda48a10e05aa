// The settings file's place on Windows: "Vesmo" in the user's roaming application data.
#include <windows.h>

#include <optional>

#include "platform/settings_place.h"
#include "platform/settings_place_system.h"
#include "platform/wide_text_windows.h"

namespace platform {
namespace {

std::optional<std::wstring> EnvironmentValue(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return std::nullopt;
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // n counts the closing zero when the value does not fit
  }
}

std::wstring Wide(const std::string& path) { return WideFromUtf8(path).value_or(L""); }

}  // namespace

std::string UserSettingsDirectory() {
  const std::optional<std::wstring> appdata = EnvironmentValue(L"APPDATA");
  if (!appdata || appdata->empty()) return {};
  std::string folder = Utf8FromWide(*appdata);
  if (!folder.ends_with('\\') && !folder.ends_with('/')) folder += '\\';
  return folder + "Vesmo\\";
}

namespace place {

bool NameTaken(const std::string& path) {
  return !Wide(path).empty() && GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Windows answers only by trying: a file that goes as its handle closes.
bool CanMakeFileIn(const std::string& directory) {
  const std::wstring probe =
      Wide(directory) + L".vesmo-probe-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
  CloseHandle(file);
  return true;
}

bool MakeFolders(const std::string& directory) {
  const std::wstring folder = Wide(directory);
  // Each folder on the way, from the top; those that are there already (or are a drive
  // or a share) refuse harmlessly.
  for (std::size_t cut = folder.find_first_of(L"\\/"); cut != std::wstring::npos;
       cut = folder.find_first_of(L"\\/", cut + 1)) {
    CreateDirectoryW(folder.substr(0, cut).c_str(), nullptr);
  }
  const DWORD attributes =
      folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace place
}  // namespace platform
