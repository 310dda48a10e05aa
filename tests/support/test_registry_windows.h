#pragma once

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>
#include <vector>

namespace test_support {

// A key of the user's own for the tests, HKEY_CURRENT_USER\Software\Vesmo tests, removed
// with everything below it at the end. Names below it are plain ASCII.
class TestKey {
 public:
  static constexpr char kPath[] = "Software\\Vesmo tests";

  TestKey() = default;
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;
  ~TestKey() {
    // A key made read-only must be opened up again before it can be removed.
    for (const std::string& name : closed_) {
      HKEY key = nullptr;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, Below(name).c_str(), 0, WRITE_DAC, &key) ==
          ERROR_SUCCESS) {
        SetSecurity(key, L"D:(A;;KA;;;WD)");
        RegCloseKey(key);
      }
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, Below("").c_str());
  }

  // The full path of a key below ours.
  static std::string PathOf(const std::string& name) { return std::string(kPath) + "\\" + name; }

  // Makes the key of that name below ours, with its default access, or with the access
  // the SDDL text gives.
  void Make(const std::string& name, const wchar_t* sddl = nullptr) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Below(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (sddl) {
      SetSecurity(key, sddl);
      closed_.push_back(name);
    }
    RegCloseKey(key);
  }
  // Makes it so that everyone may read the key, and no more.
  void MakeReadOnly(const std::string& name) { Make(name, L"D:P(A;;KR;;;WD)"); }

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
    const std::string path = name.empty() ? kPath : PathOf(name);
    return std::wstring(path.begin(), path.end());
  }
  static void SetSecurity(HKEY key, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    LocalFree(descriptor);
  }

  std::vector<std::string> closed_;  // keys made read-only
};

// While it lives, this process sees a root key (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) as
// the test key `name` below ours, which must exist: the program's own code, which names
// the real root, then reaches the test's key instead, and nothing outside it. The key is
// opened through HKEY_CURRENT_USER, so a stand-in for that root is made last.
class RootStandIn {
 public:
  RootStandIn(HKEY root, const std::string& name) : root_(root) {
    const std::string path = TestKey::PathOf(name);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, std::wstring(path.begin(), path.end()).c_str(), 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS)
        << name;
    // The override keeps a handle of its own.
    EXPECT_EQ(RegOverridePredefKey(root, key), ERROR_SUCCESS) << name;
    RegCloseKey(key);
  }
  RootStandIn(const RootStandIn&) = delete;
  RootStandIn& operator=(const RootStandIn&) = delete;
  ~RootStandIn() { RegOverridePredefKey(root_, nullptr); }

 private:
  HKEY root_;
};

}  // namespace test_support
