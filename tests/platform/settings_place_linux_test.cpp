// The installed program's settings folder on Linux: "vesmo" in the user's configuration
// folder, made for the user alone, and refused when someone else could change what a save
// writes to. Other users are played by folders and files handed to another owner, which
// needs root.
#include "platform/settings_place_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "tests/platform/owned_tree.h"
#include "tests/support/test_support.h"

namespace {

using owned_tree::HandTo;
using owned_tree::MakeFolder;
using owned_tree::SetFacl;

using test_support::ScratchDir;

constexpr uid_t kSomeoneElse = owned_tree::kOtherUser;
constexpr gid_t kOtherGroup = owned_tree::kOtherGroup;

// The tree under a scratch home: home/.config, home/.config/vesmo, and a file of a
// victim's (ours, as the program's user) that a planted link may lead to.
struct Tree {
  ScratchDir scratch;
  std::string home = scratch / "home";
  std::string config = home + "/.config/";
  std::string folder = config + "vesmo/";
  std::string ini = folder + "vesmo.ini";
  std::string notes = scratch / "notes.txt";
};

struct TrustCase {
  const char* name;
  std::function<void(const Tree&)> arrange;
  bool usable;
};

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

// The folder a save goes to: chosen, then prepared for this user; empty when refused.
std::string PreparedFolder(const std::string& config) {
  const std::string folder = platform::UserSettingsDirectory(config);
  return platform::PrepareUserSettingsDirectory(folder, geteuid()) ? folder : "";
}

const TrustCase kTrustCases[] = {
    {"both_folders_missing", [](const Tree&) {}, true},
    {"both_folders_there",
     [](const Tree& t) {
       MakeFolder(t.config, 0755);
       MakeFolder(t.folder, 0700);
     },
     true},
    {"config_folder_of_another_user",
     [](const Tree& t) {
       MakeFolder(t.config, 0755);
       HandTo(t.config, kSomeoneElse, kOtherGroup);
     },
     false},
    {"config_folder_everyone_may_write", [](const Tree& t) { MakeFolder(t.config, 0777); }, false},
    {"config_folder_a_shared_group_may_write",
     [](const Tree& t) {
       MakeFolder(t.config, 0775);
       HandTo(t.config, geteuid(), kOtherGroup);
     },
     false},
    // A umask of 002 where every user has a group of their own.
    {"config_folder_the_users_own_group_may_write",
     [](const Tree& t) {
       MakeFolder(t.config, 0775);
       HandTo(t.config, geteuid(), getegid());
     },
     true},
    {"vesmo_folder_of_another_user",
     [](const Tree& t) {
       MakeFolder(t.config, 0700);
       MakeFolder(t.folder, 0700);
       HandTo(t.folder, kSomeoneElse, kOtherGroup);
     },
     false},
    {"vesmo_folder_everyone_may_write",
     [](const Tree& t) {
       MakeFolder(t.config, 0700);
       MakeFolder(t.folder, 0777);
     },
     false},
    // A careless fix on a shared machine: the mode bits show only the ACL's mask.
    {"vesmo_folder_an_acl_entry_lets_another_user_write",
     [](const Tree& t) {
       MakeFolder(t.config, 0700);
       MakeFolder(t.folder, 0700);
       SetFacl({"-m", "u:4242:rwx", t.folder});
     },
     false},
    {"vesmo_folder_an_acl_entry_lets_another_group_write",
     [](const Tree& t) {
       MakeFolder(t.config, 0700);
       MakeFolder(t.folder, 0700);
       SetFacl({"-m", "g:4242:rwx", t.folder});
     },
     false},
    // The vesmo folder made in it would let the other user write.
    {"config_folder_a_default_acl_entry_for_another_user",
     [](const Tree& t) {
       MakeFolder(t.config, 0700);
       SetFacl({"-d", "-m", "u:4242:rwx", t.config});
     },
     false},
    {"vesmo_folder_a_plain_file",
     [](const Tree& t) {
       MakeFolder(t.config, 0700);
       test_support::WriteBytes(t.config + "vesmo", "");
     },
     false},
    {"settings_a_link_to_a_file_of_the_users",
     [](const Tree& t) {
       MakeFolder(t.config, 0700);
       MakeFolder(t.folder, 0700);
       test_support::WriteBytes(t.notes, "[Settings]\n");
       ASSERT_EQ(symlink(t.notes.c_str(), t.ini.c_str()), 0);
     },
     true},
    {"settings_a_link_to_a_file_of_another_user",
     [](const Tree& t) {
       MakeFolder(t.config, 0700);
       MakeFolder(t.folder, 0700);
       test_support::WriteBytes(t.notes, "");
       HandTo(t.notes, kSomeoneElse, kOtherGroup);
       ASSERT_EQ(symlink(t.notes.c_str(), t.ini.c_str()), 0);
     },
     false},
    {"settings_a_link_that_leads_nowhere",
     [](const Tree& t) {
       MakeFolder(t.config, 0700);
       MakeFolder(t.folder, 0700);
       ASSERT_EQ(symlink((t.scratch / "made-by-a-save").c_str(), t.ini.c_str()), 0);
     },
     false},
};

class UserSettingsFolder : public testing::TestWithParam<TrustCase> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another owner";
    MakeFolder(tree_.home, 0755);
  }
  Tree tree_;
};

TEST_P(UserSettingsFolder, IsUsedOnlyWhileItIsTheUsersAlone) {
  const TrustCase& c = GetParam();
  const mode_t old_mask = umask(022);
  c.arrange(tree_);
  const std::string folder = PreparedFolder(tree_.config);
  umask(old_mask);
  EXPECT_EQ(folder, c.usable ? tree_.folder : "");
  if (!c.usable) return;
  // Made for the user alone where missing; a save goes there.
  struct stat st {};
  ASSERT_EQ(stat(tree_.folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 077, 0u) << "others may enter the settings folder";
  platform::WriteProfileString(folder + "vesmo.ini", "Settings", "Min", "1");
  EXPECT_EQ(platform::ReadProfileString(folder + "vesmo.ini", "Settings", "Min", "0"), "1");
}

INSTANTIATE_TEST_SUITE_P(Folders, UserSettingsFolder, testing::ValuesIn(kTrustCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused folder gets nothing made in it.
TEST(UserSettingsFolderRefused, NothingIsMadeInAConfigurationFolderOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another owner";
  Tree tree;
  MakeFolder(tree.home, 0755);
  MakeFolder(tree.config, 0777);
  HandTo(tree.config, kSomeoneElse, kOtherGroup);
  EXPECT_EQ(PreparedFolder(tree.config), "");
  struct stat st {};
  EXPECT_NE(lstat(tree.folder.c_str(), &st), 0) << "a vesmo folder was made in it";
}

// Root started with another user's home (sudo -E): that user's missing configuration
// folder is not made, so it never becomes root's.
TEST(UserSettingsFolderRefused, NoFolderIsMadeInTheHomeOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another owner";
  Tree tree;
  MakeFolder(tree.home, 0755);
  HandTo(tree.home, kSomeoneElse, kOtherGroup);
  EXPECT_EQ(PreparedFolder(tree.config), "");
  struct stat st {};
  EXPECT_NE(lstat(tree.config.c_str(), &st), 0) << "a configuration folder was made in it";
}

// Choosing the folder makes nothing on the disk; preparing it is what makes the folders.
TEST(UserSettingsFolderChosen, NothingIsMadeUntilItIsPrepared) {
  Tree tree;
  MakeFolder(tree.home, 0755);
  EXPECT_EQ(platform::UserSettingsDirectory(tree.config), tree.folder);
  struct stat st {};
  EXPECT_NE(lstat(tree.config.c_str(), &st), 0) << "choosing made the configuration folder";
  EXPECT_TRUE(platform::PrepareUserSettingsDirectory(tree.folder, geteuid()));
  EXPECT_EQ(lstat(tree.folder.c_str(), &st), 0) << "preparing made no settings folder";
}

TEST(UserSettingsFolderRefused, NoConfigurationFolderToBeToldIsNoFolder) {
  EXPECT_EQ(PreparedFolder(""), "");
}

}  // namespace
