// Where a program carried around keeps its settings, on both systems: beside itself,
// whether or not that folder takes the file, never in the user's own folder. The cases
// are played out in this test program's own folder, which is the folder asked for; the
// refusals are real: this runs without root's override of permission bits.
#include "platform/settings_place.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/module_path.h"
#include "platform/profile/profile.h"
#include "tests/support/test_support.h"

namespace {

using test_support::PathFromUtf8;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

enum class FileThere { kNone, kWritable, kReadOnly };

struct PlaceCase {
  const char* name;
  bool program_folder_writable;
  FileThere file;
  bool saves;  // whether a save goes through
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

const PlaceCase kPlaceCases[] = {
    {"writable_folder", true, FileThere::kNone, true},
    {"writable_folder_with_the_file", true, FileThere::kWritable, true},
    // The folder takes no file: every save fails, and the user's folder is not used.
    {"read_only_folder_without_the_file", false, FileThere::kNone, false},
    // Rewritten in place.
    {"read_only_folder_with_a_writable_file", false, FileThere::kWritable, true},
    {"read_only_folder_with_a_read_only_file", false, FileThere::kReadOnly, false},
};

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value.c_str());
  }
  ~ScopedVariable() { Set(old_ ? old_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const char* value) {
#ifdef _WIN32
    _putenv_s(name_, value ? value : "");
#else
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
#endif
  }

  const char* name_;
  std::optional<std::string> old_;
};

// This program's own folder, with no settings file of ours left in it afterwards, and the
// user's own folders pointed at a scratch folder, which must stay empty.
class SettingsPlace : public testing::TestWithParam<PlaceCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(program_.empty());
    ASSERT_FALSE(std::filesystem::exists(PathFromUtf8(ini_)))
        << "a settings file was left beside the test program";
  }
  void TearDown() override {
    test_support::GiveWriteBack(program_);
    test_support::GiveWriteBack(ini_);
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(ini_), ignored);
  }

  const std::string program_ = platform::ModuleDirectory();
  const std::string ini_ = program_ + "vesmo.ini";
  ScratchDir user_;
#ifdef _WIN32
  ScopedVariable appdata_{"APPDATA", user_.path()};
#else
  ScopedVariable config_home_{"XDG_CONFIG_HOME", user_ / ".config"};
  ScopedVariable home_{"HOME", user_.path()};
#endif
};

TEST_P(SettingsPlace, TheSettingsLieBesideTheProgramAndSaveThereOrFail) {
  const PlaceCase& c = GetParam();
  const std::string old_content = "[Settings]\r\nMin=0\r\n";
  if (c.file != FileThere::kNone) WriteBytes(ini_, old_content);
  if (c.file == FileThere::kReadOnly) test_support::TakeWriteAway(ini_);
  if (!c.program_folder_writable) {
    test_support::TakeWriteAway(program_);
    if (test_support::CanMakeFileIn(program_)) {
      GTEST_SKIP() << "a read-only folder still takes new files: root's override of "
                      "permission bits was not given up (see without_file_override.sh)";
    }
  }

  const std::string path = platform::SettingsDirectory() + "vesmo.ini";
  EXPECT_EQ(path, ini_);

  std::string failure;
  try {
    platform::WriteProfileString(path, "Settings", "Min", "1");
  } catch (const platform::ProfileWriteError& error) {
    failure = error.what();
  }
  EXPECT_EQ(failure.empty(), c.saves) << failure;
  if (c.saves) {
    EXPECT_EQ(platform::ReadProfileString(path, "Settings", "Min", "def"), "1");
  } else if (c.file == FileThere::kNone) {
    EXPECT_EQ(failure, "nach " + ini_ + " kann nicht geschrieben werden");
    EXPECT_FALSE(std::filesystem::exists(PathFromUtf8(ini_)));
  } else {
    EXPECT_EQ(failure, "nach " + ini_ + " kann nicht geschrieben werden");
    EXPECT_EQ(ReadBytes(ini_), old_content);
  }
  EXPECT_EQ(user_.Entries(), std::vector<std::string>{}) << "the user's folder is never used";
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsPlace, testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
