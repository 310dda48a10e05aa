// The user's own configuration folder by the XDG base directory rules, and the folders
// made in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/user_config_linux.h"
#include "tests/support/test_support.h"

namespace {

TEST(UserConfig, XdgConfigHomeWhenAbsoluteElseDotConfigInTheHomeFolder) {
  struct Case {
    const char* xdg_config_home;
    const char* home;
    const char* folder;
  };
  const Case cases[] = {
      {"/srv/conf", "/home/u", "/srv/conf/"},
      {"/srv/conf//", "/home/u", "/srv/conf/"},
      {"/my conf", nullptr, "/my conf/"},
      {nullptr, "/home/u", "/home/u/.config/"},
      {"", "/home/u/", "/home/u/.config/"},
      {"relative/conf", "/home/u", "/home/u/.config/"},
      {"~/conf", "/home/u", "/home/u/.config/"},
      {"/", "/home/u", "/"},
      {nullptr, "/", "/.config/"},
      {nullptr, nullptr, ""},
      {"", "", ""},
      {"relative", "relative-home", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::UserConfigDirectory(c.xdg_config_home, c.home), c.folder)
        << (c.xdg_config_home ? c.xdg_config_home : "(unset)") << ", "
        << (c.home ? c.home : "(unset)");
  }
}

TEST(UserConfig, MissingFoldersAreMadeForTheUserAloneAndOthersAreLeftAlone) {
  test_support::ScratchDir scratch;
  ASSERT_EQ(mkdir((scratch / "home").c_str(), 0755), 0);
  const mode_t old_mask = umask(022);
  const bool made = platform::MakeUserFolders(scratch / "home/.config/vesmo/");
  umask(old_mask);
  EXPECT_TRUE(made);
  for (const auto& [folder, mode] : {std::pair<std::string, mode_t>{"home", 0755},
                                     {"home/.config", 0700},
                                     {"home/.config/vesmo", 0700}}) {
    struct stat st {};
    ASSERT_EQ(stat((scratch / folder).c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 07777, mode) << folder;
  }
  EXPECT_TRUE(platform::MakeUserFolders(scratch / "home/.config/vesmo/")) << "already there";
  test_support::WriteBytes(scratch / "plain", "");
  EXPECT_FALSE(platform::MakeUserFolders(scratch / "plain/vesmo/"));
}

}  // namespace
