// The Windows services beside the profile tables: the executable's path, the autostart
// value, and settings files in folders named in any language, with links and
// write-protected files.
#include <windows.h>
// The system's own profile function of that name is a macro; ours is meant here.
#undef WriteProfileString

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/autostart_windows.h"
#include "platform/module_path.h"
#include "platform/profile/profile.h"
#include "platform/settings_place.h"
#include "tests/support/test_registry_windows.h"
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
  // An empty folder would pass the prefix comparison below by itself, since file.substr(0, 0) is
  // empty too.
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(dir.ends_with("\\")) << dir;
  EXPECT_EQ(file.substr(0, dir.size()), dir);
  EXPECT_TRUE(std::filesystem::is_regular_file(PathFromUtf8(file)));
}

TEST(WriteProfile, AFolderNamedInAnyLanguageHoldsTheSettings) {
  ScratchDir scratch;
  // The escapes are UTF-8: C3 84 is one umlaut, and the last six bytes are two Chinese characters.
  // The name comes out right only when the path is converted as UTF-8.
  const std::string folder = scratch / "Einstellungen \xC3\x84rger \xE8\xA8\xAD\xE5\xAE\x9A";
  ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(folder)));
  const std::string ini = folder + "\\vesmo.ini";
  WriteProfileString(ini, "Settings", "Min", "1");
  WriteProfileString(ini, "Settings", "ConCheck", "0");
  // The first save makes the file and its section header; the second adds its line under that
  // header instead of writing another one.
  EXPECT_EQ(ReadBytes(ini), "[Settings]\r\nMin=1\r\nConCheck=0\r\n");
  EXPECT_EQ(ReadProfileString(ini, "Settings", "Min", "def"), "1");
  EXPECT_TRUE(platform::ProfileFileExists(ini));
}

TEST(Profile, NamesThatAreNoFullPathAreNeverUsed) {
  ScratchDir dir;
  // In turn: a bare name, a name relative to the current folder of drive C, one relative to the
  // current folder, a device that would swallow the write, and bytes that are not valid UTF-8.
  const std::string names[] = {"vesmo.ini", "C:vesmo.ini", ".\\vesmo.ini", "\\\\.\\NUL",
                               "\xFF\xFE.ini"};
  for (const std::string& name : names) {
    EXPECT_THROW(WriteProfileString(name, "Settings", "Min", "1"), platform::ProfileWriteError)
        << name;
    // Reading does not throw as writing does: a name that is refused gives the default back, just
    // as a missing file would.
    EXPECT_EQ(ReadProfileString(name, "Settings", "Min", "def"), "def") << name;
    EXPECT_FALSE(platform::ProfileFileExists(name)) << name;
  }
  // The bare and the dotted name would both have ended up here, in the current folder.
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
  // Reached whether or not the save threw the expected error. The attribute has to go before the
  // scratch folder is removed, because an ordinary delete on Windows refuses a read-only file.
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(ReadBytes(ini), "[Settings]\r\nMin=0\r\n");
  // The failed save must not leave a temporary behind either.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

TEST(WriteProfile, AFileWithOtherLinksIsRewrittenSoThatEveryNameShowsTheSave) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  const std::string other = dir / "other-name.ini";
  WriteBytes(ini, "[Settings]\r\nAdvMode=0\r\nMin=0\r\n");
  // Both names now lead to the same data. A save that moved a new file over ini would cut this tie
  // and leave the other name showing AdvMode=0.
  ASSERT_TRUE(CreateHardLinkW(PathFromUtf8(other).wstring().c_str(),
                              PathFromUtf8(ini).wstring().c_str(), nullptr));
  // One save changes a line that exists, the other appends a key. The second also shows that the
  // link outlived the first.
  WriteProfileString(ini, "Settings", "AdvMode", "1");
  WriteProfileString(ini, "Settings", "ConCheck", "1");
  const std::string expected = "[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=1\r\n";
  EXPECT_EQ(ReadBytes(ini), expected);
  EXPECT_EQ(ReadBytes(other), expected);
}

TEST(WriteProfile, StaleTemporariesAreRemovedButNotTheFile) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  // The two names differ only in the leading dot: the save clears away the dotted one and must
  // leave the other alone. The settings file itself does not exist until the save makes it.
  WriteBytes(dir / ".vesmo.ini.tmp-1-2", "left by a writer that died");
  WriteBytes(dir / "vesmo.ini.tmp-1-2", "not ours");
  WriteProfileString(ini, "Settings", "Min", "1");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"vesmo.ini", "vesmo.ini.tmp-1-2"}));
}

// The settings lie beside the program: %APPDATA% plays no part, whatever it holds.
TEST(SettingsPlace, TheSettingsFolderIsTheProgramsWhateverAppDataHolds) {
  // The call returns the length without the closing zero, and 0 for an unset or an empty variable,
  // so both of these are kept as nothing.
  const std::optional<std::wstring> old = []() -> std::optional<std::wstring> {
    wchar_t value[32768];
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", value, 32768);
    return n == 0 ? std::nullopt : std::optional<std::wstring>(std::wstring(value, n));
  }();
  // An ordinary folder, one with an umlaut, an empty value, and nullptr, which removes the
  // variable altogether.
  const wchar_t* const cases[] = {L"C:\\Users\\u\\AppData\\Roaming", L"D:\\\u00C4rger", L"",
                                  nullptr};
  // Without this, two empty answers would count as equal in the loop.
  ASSERT_FALSE(platform::ModuleDirectory().empty());
  for (const wchar_t* appdata : cases) {
    SetEnvironmentVariableW(L"APPDATA", appdata);
    EXPECT_EQ(platform::SettingsDirectory(), platform::ModuleDirectory());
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
  // One character of the zeroed buffer is held back, so data ends in a zero even if the stored
  // value has none. A value too long for the rest makes the query fail and counts as nothing.
  DWORD size = sizeof data - sizeof(wchar_t);
  const LONG result =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  EXPECT_EQ(size % sizeof(wchar_t), 0u);
  // For C:\Vesmo\vesmo.exe, 18 characters, size is 38 bytes with the zero, and data[38 / 2 - 1] is
  // data[18], the zero itself.
  EXPECT_EQ(data[size / sizeof(wchar_t) - 1], L'\0') << "the size counts the closing zero";
  return std::wstring(data);
}

// A key that cannot be opened or a value that is not there is passed over in silence, so this can
// be called whatever the test managed to write.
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
  // Without quotes, a command line with a blank could be cut at "C:\Program". The last case has an
  // umlaut but no blank, so it stays unquoted and only changes from UTF-8 to UTF-16.
  const std::pair<std::string, std::wstring> cases[] = {
      {"C:\\Vesmo\\vesmo.exe", L"C:\\Vesmo\\vesmo.exe"},
      {"C:\\Program Files\\Vesmo\\vesmo.exe", L"\"C:\\Program Files\\Vesmo\\vesmo.exe\""},
      {"C:\\\xC3\x84rger\\vesmo.exe", L"C:\\\u00C4rger\\vesmo.exe"},
  };
  for (const auto& [program, stored] : cases) {
    // This writes to the real machine key, so the test needs the right to change it. Each round
    // overwrites the same value, which is why one removal after the loop is enough.
    platform::SetAutostartValue(platform::MachineRunKey(), name, program);
    EXPECT_EQ(RunValue(wide_name), stored) << program;
  }
  RemoveRunValue(wide_name);
}

TEST(Autostart, ANameOrPathThatCannotBeStoredFailsWithTheMessage) {
  // An empty path, and one with the byte FF, which valid UTF-8 never contains.
  for (const auto& [name, program] :
       {std::pair<std::string, std::string>{"Vesmo 2.0", ""}, {"Vesmo 2.0", "C:\\\xFF.exe"}}) {
    try {
      platform::SetAutostartValue(platform::MachineRunKey(), name, program);
      ADD_FAILURE() << "no error for " << program;
    } catch (const platform::AutostartWriteError& error) {
      EXPECT_EQ(std::string(error.what()), "Konnte Daten f\xC3\xBCr 'Vesmo 2.0' nicht setzen");
    }
  }
  EXPECT_EQ(RunValue(L"Vesmo 2.0"), std::nullopt);
}

// A Run key that is missing, or that refuses us the right to set a value, fails with the
// message, and nothing is created.
TEST(Autostart, AMissingOrRefusedKeyFailsWithTheMessageAndNothingIsCreated) {
  struct Case {
    const char* what;
    const char* key;                // below the test key
    const char* made;               // a key made first, or nullptr
    bool read_only;                 // whether that key is made read-only
    const char* must_stay_missing;  // a key that must not come into being, or nullptr
  };
  // The first case checks the upper level, "Missing", so that a half-built path would show. In the
  // second the parent would accept a new key, yet none may appear. In the third the key exists
  // already, so only the value is checked.
  const Case cases[] = {
      {"missing key", "Missing\\Run", nullptr, false, "Missing"},
      {"missing key below an existing one", "Present\\Run", "Present", false, "Present\\Run"},
      {"refused key", "Refused", "Refused", true, nullptr},
  };
  test_support::TestKey test_key;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.made && c.read_only) test_key.MakeReadOnly(c.made);
    if (c.made && !c.read_only) test_key.Make(c.made);
    // The key lies below HKEY_CURRENT_USER, so the refusals are played out in the test's own
    // branch and not in the machine's.
    const platform::RegistryKey key{platform::RegistryKey::Root::kCurrentUser,
                                    test_support::TestKey::PathOf(c.key)};
    try {
      platform::SetAutostartValue(key, "Vesmo 2.0", "C:\\Vesmo\\vesmo.exe");
      ADD_FAILURE() << "the value was set";
    } catch (const platform::AutostartWriteError& error) {
      EXPECT_EQ(std::string(error.what()), "Konnte Daten f\xC3\xBCr 'Vesmo 2.0' nicht setzen");
    }
    if (c.must_stay_missing) {
      EXPECT_FALSE(test_support::TestKey::Exists(c.must_stay_missing));
    }
    // This is also false when the key itself is missing, so it fits all three cases.
    EXPECT_FALSE(test_support::TestKey::HasValue(c.key, L"Vesmo 2.0"));
  }
}

// The value goes under the machine's Run key alone. A test key stands in for
// HKEY_LOCAL_MACHINE, with its Run key writable, refusing or missing; the user's own Run
// key is the real one. Where the machine's takes the value, it holds the bytes Windows
// reads at logon: the quoted path and its closing zero in UTF-16. Where it refuses or is
// missing, the write fails with the message, and the user's key gets nothing (nor is it
// made when missing).
TEST(Autostart, OnlyTheMachinesRunKeyTakesTheValueNeverTheUsers) {
  enum class Machine { kWritable, kRefused, kMissing };
  const std::string run = "Machine\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  const wchar_t* const user_run = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  const wchar_t* const name = L"Vesmo test entry";
  const auto user_run_exists = [&] {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, user_run, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    return true;
  };
  const std::pair<const char*, Machine> cases[] = {
      {"writable", Machine::kWritable},
      {"refused", Machine::kRefused},
      {"missing", Machine::kMissing},
  };
  for (const auto& [what, machine] : cases) {
    SCOPED_TRACE(what);
    // Made anew each round: its destructor deletes the whole branch, so a Run key from one case
    // cannot be found by the next.
    test_support::TestKey test_key;
    test_key.Make("Machine");
    if (machine == Machine::kWritable) test_key.Make(run);
    if (machine == Machine::kRefused) test_key.MakeReadOnly(run);
    // An account may have no Run key at all, so the check afterwards compares with this state and
    // does not demand either one.
    const bool user_run_was_there = user_run_exists();

    std::string error;
    {
      // Inside this block HKEY_LOCAL_MACHINE\SOFTWARE leads to Machine\SOFTWARE below the test
      // key. The real root is back when the block ends, before anything is checked.
      const test_support::RootStandIn stand_in(HKEY_LOCAL_MACHINE, "Machine");
      try {
        platform::SetLogonAutostartValue("Vesmo test entry", "C:\\Program Files\\Vesmo\\vesmo.exe");
      } catch (const platform::AutostartWriteError& e) {
        error = e.what();
      }
    }

    // With no buffers given, the call only tells whether a value of that name exists, of whatever
    // type.
    const bool user_got_it = RegGetValueW(HKEY_CURRENT_USER, user_run, name, RRF_RT_ANY, nullptr,
                                          nullptr, nullptr) == ERROR_SUCCESS;
    // The user's key is the real one, so a stray value is deleted at once; otherwise Windows would
    // try to start that path at the next logon. The answer is already kept in user_got_it.
    if (user_got_it) RegDeleteKeyValueW(HKEY_CURRENT_USER, user_run, name);
    EXPECT_FALSE(user_got_it) << "a value under the user's Run key";
    EXPECT_EQ(user_run_exists(), user_run_was_there) << "the user's Run key made";
    if (machine != Machine::kWritable) {
      EXPECT_EQ(error, "Konnte Daten f\xC3\xBCr 'Vesmo test entry' nicht setzen");
      EXPECT_FALSE(test_support::TestKey::HasValue(run, name));
      if (machine == Machine::kMissing) {
        EXPECT_FALSE(test_support::TestKey::Exists("Machine\\SOFTWARE")) << "never made";
      }
      continue;
    }
    EXPECT_EQ(error, "");
    const std::string key_path = test_support::TestKey::PathOf(run);
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, std::wstring(key_path.begin(), key_path.end()).c_str(), 0,
                      KEY_QUERY_VALUE, &key),
        ERROR_SUCCESS);
    BYTE data[512] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    ASSERT_EQ(result, ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    const std::wstring expected = L"\"C:\\Program Files\\Vesmo\\vesmo.exe\"";
    // The quoted path has 34 characters; with the closing zero that is 35 units of two bytes, 70
    // in all. A value stored without its zero would have 68 and fail the comparison.
    const std::string expected_bytes(reinterpret_cast<const char*>(expected.c_str()),
                                     (expected.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), expected_bytes);
  }
}

}  // namespace
