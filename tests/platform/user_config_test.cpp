// The user's own configuration folder by the XDG base directory rules.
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
  // A value counts only when it starts with a slash, so "~/conf" is not expanded but passed over
  // for home. The result ends in exactly one slash: "/srv/conf//" gives "/srv/conf/", while "/"
  // stays "/". With both values unset, empty or relative the answer is an empty string, not a
  // guess at some folder.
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

}  // namespace
