// The Windows services beside the profile tables: the executable's path, the autostart
// value, and settings files in folders named in any language, with links and
// write-protected files.
#include <windows.h>
// After <windows.h>, whose types they use.
#include <aclapi.h>
#include <sddl.h>
// The system's own profile function of that name is a macro; ours is meant here.
#undef WriteProfileString

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/autostart_windows.h"
#include "platform/module_path.h"
#include "platform/profile.h"
#include "platform/settings_place.h"
#include "tests/support/test_support.h"

namespace {

using platform::ReadProfileString;
using platform::WriteProfileString;
using test_support::PathFromUtf8;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

TEST(ModulePath, NamesThisExecutableAndItsFolder) {
  const std::string file = platform::ModuleFileName();
  const std::string dir = platform::ModuleDirectory();
  EXPECT_TRUE(file.ends_with("platform_tests.exe")) << file;
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(dir.ends_with("\\")) << dir;
  EXPECT_EQ(file.substr(0, dir.size()), dir);
  EXPECT_TRUE(std::filesystem::is_regular_file(PathFromUtf8(file)));
}

TEST(WriteProfile, AFolderNamedInAnyLanguageHoldsTheSettings) {
  ScratchDir scratch;
  const std::string folder = scratch / "Einstellungen \xC3\x84rger \xE8\xA8\xAD\xE5\xAE\x9A";
  ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(folder)));
  const std::string ini = folder + "\\vesmo.ini";
  WriteProfileString(ini, "Settings", "Min", "1");
  WriteProfileString(ini, "Settings", "ConCheck", "0");
  EXPECT_EQ(ReadBytes(ini), "[Settings]\r\nMin=1\r\nConCheck=0\r\n");
  EXPECT_EQ(ReadProfileString(ini, "Settings", "Min", "def"), "1");
  EXPECT_TRUE(platform::ProfileFileExists(ini));
}

TEST(Profile, NamesThatAreNoFullPathAreNeverUsed) {
  ScratchDir dir;
  const std::string names[] = {"vesmo.ini", "C:vesmo.ini", ".\\vesmo.ini", "\\\\.\\NUL",
                               "\xFF\xFE.ini"};
  for (const std::string& name : names) {
    EXPECT_THROW(WriteProfileString(name, "Settings", "Min", "1"), platform::ProfileWriteError)
        << name;
    EXPECT_EQ(ReadProfileString(name, "Settings", "Min", "def"), "def") << name;
    EXPECT_FALSE(platform::ProfileFileExists(name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists("vesmo.ini"));
}

TEST(WriteProfile, AWriteProtectedFileFailsWithTheMessageAndStaysAsItWas) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  WriteBytes(ini, "[Settings]\r\nMin=0\r\n");
  const auto wide = PathFromUtf8(ini).wstring();
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  try {
    WriteProfileString(ini, "Settings", "Min", "1");
    ADD_FAILURE() << "the write went through";
  } catch (const platform::ProfileWriteError& error) {
    EXPECT_EQ(std::string(error.what()), "nach " + ini + " kann nicht geschrieben werden");
  }
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(ini), "[Settings]\r\nMin=0\r\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

TEST(WriteProfile, AFileWithOtherLinksIsRewrittenSoThatEveryNameShowsTheSave) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  const std::string other = dir / "other-name.ini";
  WriteBytes(ini, "[Settings]\r\nAdvMode=0\r\nMin=0\r\n");
  ASSERT_TRUE(CreateHardLinkW(PathFromUtf8(other).wstring().c_str(),
                              PathFromUtf8(ini).wstring().c_str(), nullptr));
  WriteProfileString(ini, "Settings", "AdvMode", "1");
  WriteProfileString(ini, "Settings", "ConCheck", "1");
  const std::string expected = "[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=1\r\n";
  EXPECT_EQ(ReadBytes(ini), expected);
  EXPECT_EQ(ReadBytes(other), expected);
}

TEST(WriteProfile, StaleTemporariesAreRemovedButNotTheFile) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  WriteBytes(dir / ".vesmo.ini.tmp-1-2", "left by a writer that died");
  WriteBytes(dir / "vesmo.ini.tmp-1-2", "not ours");
  WriteProfileString(ini, "Settings", "Min", "1");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"vesmo.ini", "vesmo.ini.tmp-1-2"}));
}

// The user's folder from %APPDATA%, whatever separator the value ends in; none without it.
TEST(SettingsPlace, TheUserFolderIsVesmoInTheRoamingApplicationData) {
  const std::optional<std::wstring> old = []() -> std::optional<std::wstring> {
    wchar_t value[32768];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", value, 32768);
    return n == 0 ? std::nullopt : std::optional<std::wstring>(std::wstring(value, n));
  }();
  const std::pair<const wchar_t*, std::string> cases[] = {
      {L"C:\\Users\\u\\AppData\\Roaming", "C:\\Users\\u\\AppData\\Roaming\\Vesmo\\"},
      {L"C:\\Users\\u\\AppData\\Roaming\\", "C:\\Users\\u\\AppData\\Roaming\\Vesmo\\"},
      {L"D:\\\u00C4rger", "D:\\\xC3\x84rger\\Vesmo\\"},
      {L"", ""},
      {nullptr, ""},
  };
  for (const auto& [appdata, folder] : cases) {
    SetEnvironmentVariableW(L"APPDATA", appdata);
    EXPECT_EQ(platform::UserSettingsDirectory(), folder) << folder;
  }
  SetEnvironmentVariableW(L"APPDATA", old ? old->c_str() : nullptr);
}

// The value the Run key holds under name, or nothing.
std::optional<std::wstring> RunValue(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                    KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  wchar_t data[1024] = {};
  DWORD type = 0;
  DWORD size = sizeof data - sizeof(wchar_t);
  const LONG result =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  EXPECT_EQ(size % sizeof(wchar_t), 0u);
  EXPECT_EQ(data[size / sizeof(wchar_t) - 1], L'\0') << "the size counts the closing zero";
  return std::wstring(data);
}

void RemoveRunValue(const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                    KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, name);
    RegCloseKey(key);
  }
}

// A value of a name of its own, so that no real entry is touched.
TEST(Autostart, WritesThePathQuotedOnlyWhenItHoldsBlanks) {
  const std::string name = "Vesmo test entry";
  const wchar_t* wide_name = L"Vesmo test entry";
  const std::pair<std::string, std::wstring> cases[] = {
      {"C:\\Vesmo\\vesmo.exe", L"C:\\Vesmo\\vesmo.exe"},
      {"C:\\Program Files\\Vesmo\\vesmo.exe", L"\"C:\\Program Files\\Vesmo\\vesmo.exe\""},
      {"C:\\\xC3\x84rger\\vesmo.exe", L"C:\\\u00C4rger\\vesmo.exe"},
  };
  for (const auto& [program, stored] : cases) {
    platform::SetMachineAutostartValue(name, program);
    EXPECT_EQ(RunValue(wide_name), stored) << program;
  }
  RemoveRunValue(wide_name);
}

TEST(Autostart, ANameOrPathThatCannotBeStoredFailsWithTheMessage) {
  for (const auto& [name, program] :
       {std::pair<std::string, std::string>{"Vesmo 2.0", ""}, {"Vesmo 2.0", "C:\\\xFF.exe"}}) {
    try {
      platform::SetMachineAutostartValue(name, program);
      ADD_FAILURE() << "no error for " << program;
    } catch (const platform::AutostartWriteError& error) {
      EXPECT_EQ(std::string(error.what()), "Konnte Daten f\xC3\xBCr 'Vesmo 2.0' nicht setzen");
    }
  }
  EXPECT_EQ(RunValue(L"Vesmo 2.0"), std::nullopt);
}

// A key of the user's own for the tests, removed with everything below it at the end.
// Names below it are plain ASCII.
class TestKey {
 public:
  static constexpr char kPath[] = "Software\\Vesmo tests";
  ~TestKey() {
    // A key made read-only must be opened up again before it can be removed.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Below("Refused").c_str(), 0, WRITE_DAC, &key) ==
        ERROR_SUCCESS) {
      SetSecurity(key, L"D:(A;;KA;;;WD)");
      RegCloseKey(key);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, Below("").c_str());
  }
  // Makes the key of that name below ours, with the access the SDDL text gives (its
  // default access when empty).
  static void Make(const std::string& name, const wchar_t* sddl) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Below(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (*sddl) SetSecurity(key, sddl);
    RegCloseKey(key);
  }
  static bool Exists(const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Below(name).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    return true;
  }
  static bool HasValue(const std::string& name, const wchar_t* value) {
    return RegGetValueW(HKEY_CURRENT_USER, Below(name).c_str(), value, RRF_RT_ANY, nullptr, nullptr,
                        nullptr) == ERROR_SUCCESS;
  }

 private:
  static std::wstring Below(const std::string& name) {
    const std::string path = std::string(kPath) + (name.empty() ? "" : "\\" + name);
    return std::wstring(path.begin(), path.end());
  }
  static void SetSecurity(HKEY key, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    LocalFree(descriptor);
  }
};

// A Run key that is missing, or that refuses us the right to set a value, fails with the
// message, and nothing is created.
TEST(Autostart, AMissingOrRefusedKeyFailsWithTheMessageAndNothingIsCreated) {
  struct Case {
    const char* what;
    const char* key;                // below the test key
    const char* made;               // a key made first, or nullptr
    const wchar_t* made_with;       // its access as SDDL text; empty: its default access
    const char* must_stay_missing;  // a key that must not come into being, or nullptr
  };
  const Case cases[] = {
      {"missing key", "Missing\\Run", nullptr, L"", "Missing"},
      {"missing key below an existing one", "Present\\Run", "Present", L"", "Present\\Run"},
      // Everyone may read the key, and no more.
      {"refused key", "Refused", "Refused", L"D:P(A;;KR;;;WD)", nullptr},
  };
  const TestKey test_key;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.made) TestKey::Make(c.made, c.made_with);
    const platform::RegistryKey key{platform::RegistryKey::Root::kCurrentUser,
                                    std::string(TestKey::kPath) + "\\" + c.key};
    try {
      platform::SetAutostartValue(key, "Vesmo 2.0", "C:\\Vesmo\\vesmo.exe");
      ADD_FAILURE() << "the value was set";
    } catch (const platform::AutostartWriteError& error) {
      EXPECT_EQ(std::string(error.what()), "Konnte Daten f\xC3\xBCr 'Vesmo 2.0' nicht setzen");
    }
    if (c.must_stay_missing) {
      EXPECT_FALSE(TestKey::Exists(c.must_stay_missing));
    }
    EXPECT_FALSE(TestKey::HasValue(c.key, L"Vesmo 2.0"));
  }
}

}  // namespace
