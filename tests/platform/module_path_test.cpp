#include "platform/module_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/module_path_linux.h"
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

// The kernel names a program file that was removed or replaced since it started
// "<path> (deleted)". The table over a tree of files: "old" stands for the file that runs
// (it keeps its identity and owner), each case names what the kernel says and what lies
// around. The cases of other owners need root to give files away.
TEST(ModulePath, AProgramRemovedOrReplacedIsNamedWithoutTheKernelsSuffix) {
  test_support::ScratchDir dir;
  const std::string d = dir.path() + "/";
  const uid_t stranger = 65534;
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    uid_t runs_as;  // the owner of the file that runs
    std::string kernel_name;
    std::function<void()> make;
    std::string expected;
  };
  const auto other = [](const std::string& path, uid_t owner = 0) {
    test_support::WriteBytes(path, "another");
    if (owner != 0) ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
  };
  const auto same = [&](const std::string& path) {
    ASSERT_EQ(link((d + "old").c_str(), path.c_str()), 0);
  };
  std::vector<Case> cases = {
      {"a program in place", 0, d + "vesmo", [] {}, d + "vesmo"},
      {"replaced by a new copy", 0, d + "vesmo (deleted)", [&] { other(d + "vesmo"); },
       d + "vesmo"},
      {"removed, nothing in its place", 0, d + "vesmo (deleted)", [] {}, ""},
      {"removed, a folder in its place", 0, d + "vesmo (deleted)",
       [&] { fs::create_directory(d + "vesmo"); }, ""},
      {"removed, a link in its place", 0, d + "vesmo (deleted)",
       [&] {
         other(d + "elsewhere");
         fs::create_symlink(d + "elsewhere", d + "vesmo");
       },
       ""},
      {"named so, in place", 0, d + "vesmo (deleted)",
       [&] {
         same(d + "vesmo (deleted)");
         other(d + "vesmo");
       },
       d + "vesmo (deleted)"},
      {"removed, another file under the kernel's name", 0, d + "vesmo (deleted)",
       [&] { other(d + "vesmo (deleted)"); }, ""},
      {"named so, replaced", 0, d + "vesmo (deleted) (deleted)",
       [&] { other(d + "vesmo (deleted)"); }, d + "vesmo (deleted)"},
      {"the suffix twice, in place", 0, d + "vesmo (deleted) (deleted)",
       [&] { same(d + "vesmo (deleted) (deleted)"); }, d + "vesmo (deleted) (deleted)"},
      {"a folder named so", 0, d + "tmp (deleted)/vesmo", [] {}, d + "tmp (deleted)/vesmo"},
  };
  if (root) {
    cases.push_back({"replaced by a stranger's file", 0, d + "vesmo (deleted)",
                     [&] { other(d + "vesmo", stranger); }, ""});
    cases.push_back({"a user's copy replaced by the user", stranger, d + "vesmo (deleted)",
                     [&] { other(d + "vesmo", stranger); }, d + "vesmo"});
    cases.push_back({"a user's copy replaced by root", stranger, d + "vesmo (deleted)",
                     [&] { other(d + "vesmo"); }, d + "vesmo"});
    cases.push_back({"a user's copy replaced by another user", stranger, d + "vesmo (deleted)",
                     [&] { other(d + "vesmo", stranger - 1); }, ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    test_support::WriteBytes(d + "old", "the program that runs");
    if (c.runs_as != 0) ASSERT_EQ(chown((d + "old").c_str(), c.runs_as, c.runs_as), 0);
    struct stat running {};
    ASSERT_EQ(stat((d + "old").c_str(), &running), 0);
    c.make();
    EXPECT_EQ(platform::RunningProgramPath(c.kernel_name, running), c.expected);
  }
}

// Runs the program file open at fd, as the file it is now (also when it has no name any
// more), with the argument "module"; what it printed.
std::string RunOpenProgram(int fd) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    char name[] = "vesmo";
    char command[] = "module";
    char* const argv[] = {name, command, nullptr};
    fexecve(fd, argv, environ);
    _exit(127);
  }
  close(out[1]);
  const test_support::ChildResult result = test_support::CollectChild(child, out[0]);
  return result.exit_code == 0 ? result.output : "the program failed";
}

// The real kernel: a program started after its file was replaced (an upgrade while it
// runs), or removed, or whose own name ends in the kernel's suffix.
TEST(ModulePath, TheRealKernelsNameOfAProgramReplacedOrRemovedWhileItRuns) {
  test_support::ScratchDir dir;
  const std::string d = dir.path() + "/";
  struct Case {
    const char* what;
    std::string program;                            // where the program file lies when opened
    std::function<void(const std::string&)> after;  // done to it before it runs
    std::string expected;
  };
  const auto replace = [&](const std::string& path) {
    fs::copy_file(PROFILE_TOOL, d + "new");
    fs::rename(d + "new", path);
  };
  const Case cases[] = {
      {"replaced", d + "vesmo", replace, d + "vesmo"},
      {"removed", d + "vesmo", [](const std::string& path) { fs::remove(path); }, ""},
      {"named so, in place", d + "vesmo (deleted)", [](const std::string&) {},
       d + "vesmo (deleted)"},
      {"named so, replaced", d + "vesmo (deleted)", replace, d + "vesmo (deleted)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::copy_file(PROFILE_TOOL, c.program, fs::copy_options::overwrite_existing);
    const int fd = open(c.program.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A file of the name without the suffix must not be taken for a program so named.
    if (c.program.ends_with(" (deleted)")) test_support::WriteBytes(d + "vesmo", "");
    c.after(c.program);
    EXPECT_EQ(RunOpenProgram(fd), c.expected + "\n" + d + "\n");
    close(fd);
  }
}

}  // namespace
