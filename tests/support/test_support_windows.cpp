#include <windows.h>

#include <stdexcept>

#include "tests/support/test_support.h"

namespace test_support {

ScratchDir::ScratchDir() {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("vesmo-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                       std::to_string(GetTickCount64() + attempt));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = Utf8FromPath(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch folder");
}

namespace {

// Starts the system's chmod (Wine runs programs of the system it runs on) on the file's
// path in that system, and waits until Wine reports the file read-only or not, as asked:
// the system's process cannot be waited for. Nothing happens on Windows itself.
void ChangeModeUnderWine(const std::string& path, const char* change, bool read_only) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  const std::wstring wide_path = PathFromUtf8(path).wstring();
  char* const name = unix_name ? unix_name(wide_path.c_str()) : nullptr;
  if (!name) return;
  const std::string command = std::string("Z:\\bin\\chmod ") + change + " \"" + name + "\"";
  HeapFree(GetProcessHeap(), 0, name);
  std::wstring wide(command.begin(), command.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const ULONGLONG deadline = GetTickCount64() + 30000;
  for (;;) {
    const DWORD attributes = GetFileAttributesW(wide_path.c_str());
    const bool now_read_only =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (now_read_only == read_only || GetTickCount64() > deadline) return;
    Sleep(10);
  }
}

}  // namespace

void TakeWriteAway(const std::string& path) { ChangeModeUnderWine(path, "a-w", true); }

void GiveWriteBack(const std::string& path) { ChangeModeUnderWine(path, "u+w", false); }

}  // namespace test_support
