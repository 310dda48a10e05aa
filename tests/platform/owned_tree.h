#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

// Folders and files arranged as other users and careless admins leave them: made with an
// exact mode, handed to another owner, opened by an ACL entry. Handing over needs root.
namespace owned_tree {

// Another user, and their group, with no account needed.
inline constexpr uid_t kOtherUser = 4242;
inline constexpr gid_t kOtherGroup = 4242;

inline void MakeFolder(const std::string& path, mode_t mode) {
  ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;  // whatever the umask
}

// Gives path (a link itself, not what it leads to) to owner and group.
inline void HandTo(const std::string& path, uid_t owner, gid_t group) {
  ASSERT_EQ(lchown(path.c_str(), owner, group), 0) << path;
}

// Runs setfacl with the arguments: real ACL entries, as a user sets them.
inline void SetFacl(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"setfacl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ASSERT_EQ(test_support::RunChild(argv).exit_code, 0) << testing::PrintToString(arguments);
}

}  // namespace owned_tree
