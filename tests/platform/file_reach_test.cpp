// Reaching a file by handles: which folders and links are trusted, judged on what was
// opened, and the attacks of another account on a save (a planted link, ACL entries, a
// shared primary group, a name swapped between a check and the write). Other users are
// played by files handed to another owner and by a child process that takes another
// user id, which needs root; the ACLs are real ones, set with setfacl.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/file_reach_linux.h"
#include "platform/profile/profile.h"
#include "tests/platform/owned_tree.h"
#include "tests/support/test_support.h"

namespace {

using owned_tree::HandTo;
using owned_tree::MakeFolder;
using owned_tree::SetFacl;

using test_support::ReadBytes;
using test_support::RunChild;
using test_support::ScratchDir;
using test_support::WriteBytes;

using owned_tree::kOtherGroup;
using owned_tree::kOtherUser;
const char kVictimText[] = "my own notes\n";

class FileReach : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
    // The other user must be able to come in, as to any home on a shared machine.
    ASSERT_EQ(chmod(scratch_.path().c_str(), 0755), 0);
    WriteBytes(victim_, kVictimText);
    ASSERT_EQ(chmod(victim_.c_str(), 0600), 0);
  }

  bool Saves(const std::string& ini) {
    try {
      platform::WriteProfileString(ini, "Settings", "Min", "1");
      return true;
    } catch (const platform::ProfileWriteError&) {
      return false;
    }
  }

  void ExpectVictimUntouched() {
    EXPECT_EQ(ReadBytes(victim_), kVictimText) << "the other account steered a write";
    struct stat st {};
    ASSERT_EQ(stat(victim_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }

  ScratchDir scratch_;
  std::string victim_ = scratch_ / "notes.txt";
};

TEST_F(FileReach, MissingFoldersAreMadeForTheUserAloneAndOthersAreLeftAlone) {
  MakeFolder(scratch_ / "home", 0755);
  const mode_t old_mask = umask(022);
  const bool made = static_cast<bool>(
      platform::OpenFolder(scratch_ / "home/.config/vesmo/", platform::ProcessReachRule(), true));
  umask(old_mask);
  EXPECT_TRUE(made);
  for (const auto& [folder, mode] : {std::pair<std::string, mode_t>{"home", 0755},
                                     {"home/.config", 0700},
                                     {"home/.config/vesmo", 0700}}) {
    struct stat st {};
    ASSERT_EQ(stat((scratch_ / folder).c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, mode) << folder;
  }
  EXPECT_TRUE(
      platform::OpenFolder(scratch_ / "home/.config/vesmo/", platform::ProcessReachRule(), true))
      << "already there";
  WriteBytes(scratch_ / "plain", "");
  EXPECT_FALSE(platform::OpenFolder(scratch_ / "plain/vesmo/", platform::ProcessReachRule(), true));
}

// A folder to hold a file that must be the user's alone, arranged as a careless admin or
// another account left it, and whether it is trusted.
struct FolderCase {
  const char* name;
  std::function<void(const std::string& scratch, const std::string& folder)> arrange;
  bool trusted;
};

void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

const FolderCase kFolderCases[] = {
    {"plain", [](const std::string&, const std::string&) {}, true},
    {"acl_entry_lets_another_user_write",
     [](const std::string&, const std::string& f) {
       SetFacl({"-m", "u:4242:rwx", f});
     },
     false},
    {"acl_entry_lets_another_user_read",
     [](const std::string&, const std::string& f) {
       SetFacl({"-m", "u:4242:rx", f});
     },
     true},
    {"acl_entry_for_the_user_alone",
     [](const std::string&, const std::string& f) {
       SetFacl({"-m", "u:" + std::to_string(geteuid()) + ":rwx", f});
     },
     true},
    {"acl_entry_lets_a_named_group_write",
     [](const std::string&, const std::string& f) {
       SetFacl({"-m", "g:4242:rwx", f});
     },
     false},
    {"acl_mask_takes_the_write_away",
     [](const std::string&, const std::string& f) {
       SetFacl({"-m", "u:4242:rwx,m::rx", f});
     },
     true},
    {"default_acl_lets_another_user_write_what_is_made",
     [](const std::string&, const std::string& f) {
       SetFacl({"-d", "-m", "u:4242:rwx", f});
     },
     false},
    {"the_users_own_group_may_write",
     [](const std::string&, const std::string& f) {
       ASSERT_EQ(chmod(f.c_str(), 0770), 0);
       HandTo(f, geteuid(), getegid());
     },
     true},
    {"a_shared_group_may_write",
     [](const std::string&, const std::string& f) {
       ASSERT_EQ(chmod(f.c_str(), 0770), 0);
       HandTo(f, geteuid(), kOtherGroup);
     },
     false},
    {"everyone_may_write_even_with_the_sticky_bit",
     [](const std::string&, const std::string& f) { ASSERT_EQ(chmod(f.c_str(), 01777), 0); },
     false},
    {"of_another_user",
     [](const std::string&, const std::string& f) { HandTo(f, kOtherUser, kOtherGroup); }, false},
    {"on_the_way_a_folder_of_another_user",
     [](const std::string& s, const std::string&) { HandTo(s + "/way", kOtherUser, kOtherGroup); },
     false},
    {"on_the_way_a_folder_others_may_write",
     [](const std::string& s, const std::string&) {
       ASSERT_EQ(chmod((s + "/way").c_str(), 0777), 0);
     },
     false},
    {"on_the_way_an_acl_lets_another_user_write",
     [](const std::string& s, const std::string&) {
       SetFacl({"-m", "u:4242:rwx", s + "/way"});
     },
     false},
    // As /tmp is: nobody can move what is ours in it.
    {"on_the_way_a_folder_everyone_may_write_with_the_sticky_bit",
     [](const std::string& s, const std::string&) {
       ASSERT_EQ(chmod((s + "/way").c_str(), 01777), 0);
     },
     true},
};

class FolderTrust : public FileReach, public testing::WithParamInterface<FolderCase> {};

TEST_P(FolderTrust, AFileFolderIsTheUsersAloneOnlyWhenNobodyElseMayChangeIt) {
  const std::string folder = scratch_ / "way/folder";
  MakeFolder(scratch_ / "way", 0755);
  MakeFolder(folder, 0700);
  GetParam().arrange(scratch_.path(), folder);
  const platform::ReachRule users_alone{geteuid(), true, true};
  EXPECT_EQ(static_cast<bool>(platform::OpenFolder(folder, users_alone, false)),
            GetParam().trusted);
  const auto reached = platform::ReachFile(folder + "/vesmo.ini", users_alone, O_RDONLY);
  EXPECT_EQ(reached.has_value(), GetParam().trusted);
}

INSTANTIATE_TEST_SUITE_P(Folders, FolderTrust, testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another account whose own group is the user's: the group is no longer the user's alone.
// /etc/passwd is replaced in a mount namespace of a child's own, so that nothing of the
// machine changes.
TEST_F(FileReach, TheUsersGroupIsNotTrustedWhenAnotherAccountHasItAsItsOwn) {
  const std::string folder = scratch_ / "folder";
  MakeFolder(folder, 0770);
  HandTo(folder, geteuid(), getegid());
  const std::string passwd = scratch_ / "passwd";
  WriteBytes(passwd, ReadBytes("/etc/passwd") + "intruder:x:4242:" + std::to_string(getegid()) +
                         "::/nonexistent:/usr/sbin/nologin\n");
  const pid_t child = fork();
  if (child == 0) {
    const platform::ReachRule users_alone{geteuid(), true, true};
    const bool before = static_cast<bool>(platform::OpenFolder(folder, users_alone, false));
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) {
      _exit(77);
    }
    const bool after = static_cast<bool>(platform::OpenFolder(folder, users_alone, false));
    _exit(before && !after ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot make a mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "the group should be trusted alone and refused once another account has it";
}

// A settings file beside a program copied into a folder others may write in: the copy
// saves there, but a link that the other account planted at its name is never followed.
struct LinkCase {
  const char* name;
  mode_t folder_mode;
  // Makes vesmo.ini in folder a link; returns where the link leads.
  std::function<void(const std::string& scratch, const std::string& ini)> plant;
  bool followed;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

void Link(const std::string& target, const std::string& at, uid_t owner) {
  ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0) << at;
  HandTo(at, owner, owner == geteuid() ? getegid() : kOtherGroup);
}

const LinkCase kLinkCases[] = {
    {"the_users_link_to_the_users_file", 0755,
     [](const std::string& s, const std::string& ini) {
       MakeFolder(s + "/mine", 0700);
       WriteBytes(s + "/mine/vesmo.ini", "[Settings]\n");
       Link(s + "/mine/vesmo.ini", ini, geteuid());
     },
     true},
    {"the_users_relative_link_to_the_users_file", 0755,
     [](const std::string& s, const std::string& ini) {
       MakeFolder(s + "/mine", 0700);
       WriteBytes(s + "/mine/vesmo.ini", "[Settings]\n");
       Link("../mine/vesmo.ini", ini, geteuid());
     },
     true},
    {"another_accounts_link_in_a_sticky_folder_everyone_may_write", 01777,
     [](const std::string& s, const std::string& ini) { Link(s + "/notes.txt", ini, kOtherUser); },
     false},
    {"another_accounts_link_in_a_folder_everyone_may_write", 0777,
     [](const std::string& s, const std::string& ini) { Link(s + "/notes.txt", ini, kOtherUser); },
     false},
    {"the_users_link_to_a_file_in_a_folder_others_may_write", 0755,
     [](const std::string& s, const std::string& ini) {
       MakeFolder(s + "/open", 0777);
       WriteBytes(s + "/open/vesmo.ini", "[Settings]\n");
       Link(s + "/open/vesmo.ini", ini, geteuid());
     },
     false},
    {"the_users_link_to_a_file_of_another_user", 0755,
     [](const std::string& s, const std::string& ini) {
       WriteBytes(s + "/theirs.ini", "[Settings]\n");
       HandTo(s + "/theirs.ini", kOtherUser, kOtherGroup);
       Link(s + "/theirs.ini", ini, geteuid());
     },
     false},
    {"the_users_link_leading_nowhere", 0755,
     [](const std::string& s, const std::string& ini) {
       Link(s + "/made-by-a-save", ini, geteuid());
     },
     false},
    {"the_users_link_to_another_accounts_link", 0755,
     [](const std::string& s, const std::string& ini) {
       Link(s + "/notes.txt", s + "/relay", kOtherUser);
       Link(s + "/relay", ini, geteuid());
     },
     false},
};

class SettingsLink : public FileReach, public testing::WithParamInterface<LinkCase> {};

TEST_P(SettingsLink, IsFollowedOnlyWhenItAndWhereItLeadsAreTheUsersOwn) {
  const LinkCase& c = GetParam();
  const std::string folder = scratch_ / "shared";
  const std::string ini = folder + "/vesmo.ini";
  MakeFolder(folder, c.folder_mode);
  c.plant(scratch_.path(), ini);
  EXPECT_EQ(platform::ProfileFileExists(ini), c.followed);
  EXPECT_EQ(Saves(ini), c.followed);
  ExpectVictimUntouched();
  struct stat st {};
  ASSERT_EQ(lstat(ini.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself was replaced";
  if (c.followed) {
    EXPECT_EQ(platform::ReadProfileString(ini, "Settings", "Min", "0"), "1");
  } else {
    EXPECT_EQ(lstat((scratch_ / "made-by-a-save").c_str(), &st), -1) << "a file was made";
  }
}

INSTANTIATE_TEST_SUITE_P(Links, SettingsLink, testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another account swaps two names in a folder both may write, as fast as it can, while
// the user saves: the name the user saves to and a link of theirs to the user's notes, or
// the user's folder on the way and a link of theirs to a folder of the user's. No save
// may write the notes or make a file in the folder the link leads to.
class SwapRace : public FileReach {
 protected:
  // Starts the other account swapping a and b in a loop; it stops when told, or after a
  // bounded number of swaps.
  void StartSwapping(const std::string& a, const std::string& b) {
    swapper_ = fork();
    ASSERT_GE(swapper_, 0);
    if (swapper_ == 0) {
      if (setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) _exit(77);
      for (long i = 0; i < 50'000'000; ++i) {
        renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      }
      _exit(0);
    }
  }
  // Waits until the name has been seen as the link and as the file: the swapping is on.
  void ExpectSwapping(const std::string& name) {
    bool seen_link = false, seen_other = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(seen_link && seen_other) && std::chrono::steady_clock::now() < deadline) {
      struct stat st {};
      if (lstat(name.c_str(), &st) == 0) (S_ISLNK(st.st_mode) ? seen_link : seen_other) = true;
    }
    ASSERT_TRUE(seen_link && seen_other) << "the other account is not swapping " << name;
  }
  void StopSwapping() {
    if (swapper_ <= 0) return;
    kill(swapper_, SIGKILL);
    int status = 0;
    waitpid(swapper_, &status, 0);
    swapper_ = -1;
  }
  void TearDown() override { StopSwapping(); }

  pid_t swapper_ = -1;
};

TEST_F(SwapRace, TheSettingsFileSwappedForALinkBetweenTheChecksAndTheWrite) {
  const std::string folder = scratch_ / "shared";
  MakeFolder(folder, 0777);
  const std::string ini = folder + "/vesmo.ini";
  WriteBytes(ini, "[Settings]\n");
  HandTo(ini, kOtherUser, kOtherGroup);
  Link(victim_, folder + "/decoy", kOtherUser);
  StartSwapping(ini, folder + "/decoy");
  ExpectSwapping(ini);
  for (int save = 0; save < 300; ++save) {
    if (platform::ProfileFileExists(ini)) Saves(ini);
  }
  StopSwapping();
  ExpectVictimUntouched();
}

TEST_F(SwapRace, AFolderOnTheWaySwappedForALinkBetweenTheChecksAndTheWrite) {
  const std::string home = scratch_ / "home";
  MakeFolder(home, 0777);  // a home others may write in
  MakeFolder(home + "/.config", 0700);
  MakeFolder(home + "/.config/vesmo", 0700);
  MakeFolder(scratch_ / "secret", 0700);
  MakeFolder(scratch_ / "secret/vesmo", 0700);
  Link(scratch_ / "secret", home + "/decoy", kOtherUser);
  StartSwapping(home + "/.config", home + "/decoy");
  ExpectSwapping(home + "/.config");
  const std::string ini = home + "/.config/vesmo/vesmo.ini";
  for (int save = 0; save < 300; ++save) Saves(ini);
  StopSwapping();
  struct stat st {};
  EXPECT_EQ(lstat((scratch_ / "secret/vesmo/vesmo.ini").c_str(), &st), -1)
      << "a save made a file where the other account's link led";
}

}  // namespace
