#include "platform/module_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(ModulePath, NamesThisTestProgram) {
  const std::string expected = fs::canonical(PLATFORM_TESTS_BINARY).string();
  EXPECT_EQ(platform::ModuleFileName(), expected);
  EXPECT_EQ(platform::ModuleDirectory(), fs::path(expected).parent_path().string() + "/");

  // The working directory plays no part.
  const fs::path old_dir = fs::current_path();
  test_support::ScratchDir dir;
  fs::current_path(dir.path());
  const std::string after_chdir = platform::ModuleFileName();
  fs::current_path(old_dir);
  EXPECT_EQ(after_chdir, expected);
}

TEST(ModulePath, IgnoresTheNameTheProgramWasStartedBy) {
  // Started through a link, by a relative name, from another directory: the result is
  // still the program file itself.
  test_support::ScratchDir dir;
  ASSERT_EQ(symlink(PROFILE_TOOL, (dir / "alias").c_str()), 0);
  const auto result = test_support::RunChild({"./alias", "module"}, {.working_dir = dir.path()});
  ASSERT_EQ(result.exit_code, 0);
  const fs::path tool = fs::canonical(PROFILE_TOOL);
  EXPECT_EQ(result.output, tool.string() + "\n" + tool.parent_path().string() + "/\n");
}

TEST(ModulePath, APathLongerThanTheSystemsLimitIsUnknown) {
  // The program file lies deeper than a path the kernel will spell out: both results are
  // empty, and the caller must not fall back to anything.
  test_support::ScratchDir dir;
  const fs::path old_dir = fs::current_path();
  fs::current_path(dir.path());
  const std::string step(200, 'd');
  int depth = 0;
  for (; depth < 25; ++depth) {
    ASSERT_EQ(mkdir(step.c_str(), 0755), 0);
    fs::current_path(step);
  }
  fs::copy_file(PROFILE_TOOL, "tool");
  fs::permissions("tool", fs::perms::owner_all);
  const auto result = test_support::RunChild({"./tool", "module"});
  // Climb out again, removing on the way: the whole path is too long for one call.
  unlink("tool");
  for (; depth > 0; --depth) {
    fs::current_path("..");
    rmdir(step.c_str());
  }
  fs::current_path(old_dir);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "\n\n");
}

}  // namespace
