// Where the settings file goes, in real folders on both systems: the program's folder
// writable or not, holding the file or not, and the user's own folder known or not. The
// refusals are real: this runs without root's override of permission bits.
#include "platform/settings_place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "tests/support/test_support.h"

namespace {

using test_support::PathFromUtf8;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

enum class FileThere { kNone, kWritable, kReadOnly };
enum class Place { kBeside, kUserFolder };

struct PlaceCase {
  const char* name;
  bool program_folder_writable;
  FileThere file;
  bool user_folder_known;
  Place expected;
  bool saves;  // whether a save goes through
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

const PlaceCase kPlaceCases[] = {
    {"writable_folder", true, FileThere::kNone, true, Place::kBeside, true},
    {"writable_folder_with_the_file", true, FileThere::kWritable, true, Place::kBeside, true},
    {"read_only_folder_without_the_file", false, FileThere::kNone, true, Place::kUserFolder, true},
    // Rewritten in place, as ever.
    {"read_only_folder_with_a_writable_file", false, FileThere::kWritable, true, Place::kBeside,
     true},
    // A portable copy's own file is never silently left behind: its saves fail, as ever.
    {"read_only_folder_with_a_read_only_file", false, FileThere::kReadOnly, true, Place::kBeside,
     false},
    // No home to go to: the saves fail beside the program, as ever.
    {"read_only_folder_and_no_user_folder", false, FileThere::kNone, false, Place::kBeside, false},
    {"writable_folder_and_no_user_folder", true, FileThere::kNone, false, Place::kBeside, true},
};

class SettingsPlace : public testing::TestWithParam<PlaceCase> {
 protected:
  SettingsPlace() { std::filesystem::create_directory(PathFromUtf8(program_)); }
  ~SettingsPlace() override {
    test_support::GiveWriteBack(program_);
    test_support::GiveWriteBack(program_ + "vesmo.ini");
  }

  ScratchDir scratch_;
  const std::string program_ = scratch_ / "program/";
  const std::string user_ = scratch_ / "home/.config/vesmo/";
};

TEST_P(SettingsPlace, ChoosesTheFolderAndSavesThereOrFails) {
  const PlaceCase& c = GetParam();
  const std::string old_content = "[Settings]\r\nMin=0\r\n";
  if (c.file != FileThere::kNone) WriteBytes(program_ + "vesmo.ini", old_content);
  if (c.file == FileThere::kReadOnly) test_support::TakeWriteAway(program_ + "vesmo.ini");
  if (!c.program_folder_writable) {
    test_support::TakeWriteAway(program_);
    if (test_support::CanMakeFileIn(program_)) {
      GTEST_SKIP() << "a read-only folder still takes new files: root's override of "
                      "permission bits was not given up (see without_file_override.sh)";
    }
  }

  const std::string path =
      platform::SettingsFilePath(program_, c.user_folder_known ? user_ : "", "vesmo.ini");
  const std::string expected = (c.expected == Place::kBeside ? program_ : user_) + "vesmo.ini";
  EXPECT_EQ(path, expected);

  bool saved = true;
  try {
    platform::WriteProfileString(path, "Settings", "Min", "1");
  } catch (const platform::ProfileWriteError&) {
    saved = false;
  }
  EXPECT_EQ(saved, c.saves);
  if (saved) EXPECT_EQ(platform::ReadProfileString(path, "Settings", "Min", "def"), "1");
  if (c.file != FileThere::kNone && !saved) {
    EXPECT_EQ(ReadBytes(program_ + "vesmo.ini"), old_content);
  }
  // The user's folder is made only when the file goes there.
  EXPECT_EQ(std::filesystem::exists(PathFromUtf8(user_)), c.expected == Place::kUserFolder);
  const std::vector<std::string> beside =
      c.file != FileThere::kNone || (c.expected == Place::kBeside && saved)
          ? std::vector<std::string>{"vesmo.ini"}
          : std::vector<std::string>{};
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(program_))) {
    entries.push_back(test_support::Utf8FromPath(entry.path().filename()));
  }
  EXPECT_EQ(entries, beside) << "nothing else is left beside the program";
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsPlace, testing::ValuesIn(kPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's own path unknown: the bare name, which names no file, as ever.
TEST(SettingsPlaceUnknown, AnUnknownProgramFolderGivesTheBareName) {
  ScratchDir scratch;
  EXPECT_EQ(platform::SettingsFilePath("", scratch / "vesmo/", "vesmo.ini"), "vesmo.ini");
  EXPECT_TRUE(scratch.Entries().empty());
}

}  // namespace
