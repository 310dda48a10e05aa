// Writes that meet what Linux alone has: permission bits and owners, links, locks held
// by other processes, FIFOs, address-space limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "platform/profile/profile.h"
#include "tests/support/test_support.h"

namespace {

using platform::ReadProfileString;
using platform::WriteProfileString;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;
using namespace std::string_literals;  // "..."s keeps embedded NUL bytes

TEST(WriteProfile, KeepsPermissionBitsOfTheFile) {
  for (const mode_t mode : {0600, 0640, 0604, 0664}) {
    ScratchDir dir;
    const std::string ini = dir / "vesmo.ini";
    WriteBytes(ini, "[Settings]\r\nMin=0\r\n");
    chmod(ini.c_str(), mode);
    WriteProfileString(ini, "Settings", "Min", "1");
    struct stat st {};
    ASSERT_EQ(stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
  }
}

TEST(WriteProfile, NewFileGetsTheUsualModeUnderTheUmask) {
  ScratchDir dir;
  const mode_t old_mask = umask(027);
  WriteProfileString(dir / "vesmo.ini", "Settings", "Min", "1");
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat((dir / "vesmo.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(WriteProfile, KeepsTheOwnerWhenRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can hand a file to another owner";
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  WriteBytes(ini, "[Settings]\r\nMin=0\r\n");
  ASSERT_EQ(chown(ini.c_str(), 4321, 8765), 0);
  WriteProfileString(ini, "Settings", "Min", "1");
  struct stat st {};
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 8765u);
}

TEST(WriteProfile, WritesThroughSymbolicLinks) {
  ScratchDir dir;
  mkdir((dir / "real").c_str(), 0755);
  WriteBytes(dir / "real/target.ini", "[Settings]\nMin=0\n");
  // A relative link to a relative link: each is resolved from its own directory.
  ASSERT_EQ(symlink("target.ini", (dir / "real/hop.ini").c_str()), 0);
  ASSERT_EQ(symlink("real/hop.ini", (dir / "vesmo.ini").c_str()), 0);

  WriteProfileString(dir / "vesmo.ini", "Settings", "Min", "1");

  for (const std::string link : {"vesmo.ini", "real/hop.ini"}) {
    struct stat st {};
    ASSERT_EQ(lstat((dir / link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " is no longer a link";
  }
  EXPECT_EQ(ReadBytes(dir / "real/target.ini"), "[Settings]\nMin=1\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"real", "vesmo.ini"}));
}

// A link that leads nowhere would have the save make a file wherever it points: it is
// refused, and nothing is made.
TEST(WriteProfile, DanglingLinkIsRefusedAndNothingIsMade) {
  ScratchDir dir;
  mkdir((dir / "real").c_str(), 0700);
  ASSERT_EQ(symlink((dir / "real/target.ini").c_str(), (dir / "vesmo.ini").c_str()), 0);
  EXPECT_THROW(WriteProfileString(dir / "vesmo.ini", "Settings", "Min", "1"),
               platform::ProfileWriteError);
  struct stat st {};
  EXPECT_NE(lstat((dir / "real/target.ini").c_str(), &st), 0) << "the link's target was made";
  ASSERT_EQ(lstat((dir / "vesmo.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(WriteProfile, PathsThatCannotHoldAFileFailWithTheMessage) {
  ScratchDir dir;
  mkdir((dir / "vesmo.ini").c_str(), 0755);
  WriteBytes(dir / "plain", "");
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  for (const std::string name :
       {"vesmo.ini", "plain/vesmo.ini", "missing/vesmo.ini", "loop", "dir/"}) {
    const std::string path = dir / name;
    try {
      WriteProfileString(path, "Settings", "Min", "1");
      ADD_FAILURE() << path << " was written";
    } catch (const platform::ProfileWriteError& error) {
      EXPECT_EQ(std::string(error.what()), "nach " + path + " kann nicht geschrieben werden");
    }
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"loop", "plain", "vesmo.ini"}));
  EXPECT_EQ(ReadBytes(dir / "plain"), "");
}

TEST(WriteProfile, RemovesOnlyTemporariesWhoseLockIsFree) {
  ScratchDir dir;
  // A writer at work holds a lock on its temporary. Its process id says nothing: it may
  // run in another PID namespace or on another machine sharing the folder.
  const std::string at_work = ".vesmo.ini.tmp-999999999-1";  // no such process here
  const std::string abandoned = ".vesmo.ini.tmp-" + std::to_string(getppid()) + "-2";
  const std::string other = ".other.ini.tmp-999999999-3";
  for (const auto& name : {at_work, abandoned, other}) WriteBytes(dir / name, "half");
  const int held = open((dir / at_work).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  WriteProfileString(dir / "vesmo.ini", "Settings", "Min", "1");
  close(held);

  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{other, at_work, "vesmo.ini"}));
  EXPECT_EQ(ReadBytes(dir / at_work), "half");
}

TEST(WriteProfile, AFileWithOtherLinksIsRewrittenSoThatEveryNameShowsTheSave) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  WriteBytes(ini, "[Settings]\r\nMin=0\r\n");
  ASSERT_EQ(link(ini.c_str(), (dir / "other-name.ini").c_str()), 0);
  WriteProfileString(ini, "Settings", "Min", "1");
  WriteProfileString(ini, "Settings", "AdvMode", "1");
  const std::string expected = "[Settings]\r\nMin=1\r\nAdvMode=1\r\n";
  EXPECT_EQ(ReadBytes(ini), expected);
  EXPECT_EQ(ReadBytes(dir / "other-name.ini"), expected);
  struct stat st {};
  ASSERT_EQ(stat(ini.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"other-name.ini", "vesmo.ini"}));
}

// The name is swapped with a FIFO as fast as the system allows while another process
// writes and reads it. Opening a FIFO by name waits for its other end, which nobody here
// ever opens: a writer that opens the name more than once, or without O_NONBLOCK, sooner
// or later hangs for good.
TEST(WriteProfile, ANameSwappedForAFifoNeverBlocks) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  const std::string other = dir / "other";
  WriteBytes(ini, "[Settings]\r\nMin=0\r\n");
  ASSERT_EQ(mkfifo(other.c_str(), 0644), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    execl(PROFILE_TOOL, PROFILE_TOOL, "hammer", ini.c_str(), "2000", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int swaps = 0; !ended && std::chrono::steady_clock::now() < deadline; ++swaps) {
    renameat2(AT_FDCWD, ini.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    if (swaps % 256 == 0) {
      // A save renames its temporary over the name and may take the FIFO away.
      struct stat a {
      }, b{};
      if (lstat(ini.c_str(), &a) == 0 && lstat(other.c_str(), &b) == 0 && !S_ISFIFO(a.st_mode) &&
          !S_ISFIFO(b.st_mode)) {
        const std::string fifo = dir / "new-fifo";
        mkfifo(fifo.c_str(), 0644);
        rename(fifo.c_str(), other.c_str());
      }
      ended = waitpid(writer, &status, WNOHANG) == writer;
    }
  }
  if (!ended) {
    kill(writer, SIGKILL);
    waitpid(writer, &status, 0);
    FAIL() << "the writer hung on the swapped name";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// A name without a directory would be looked up in the working directory, which plays
// no part in where the settings are.
TEST(Profile, ANameWithoutADirectoryIsNeverLookedUpInTheWorkingDirectory) {
  ScratchDir dir;
  WriteBytes(dir / "vesmo.ini", "[Settings]\r\nMin=1\r\n");
  mkdir((dir / "sub").c_str(), 0755);
  const test_support::ChildOptions in_dir{.working_dir = dir.path()};
  const auto read =
      test_support::RunChild({PROFILE_TOOL, "read", "vesmo.ini", "Settings", "Min", "def"}, in_dir);
  EXPECT_EQ(read.output, "def");
  for (const std::string name : {"vesmo.ini", "sub/vesmo.ini", "new.ini"}) {
    const auto write =
        test_support::RunChild({PROFILE_TOOL, "write", name, "Settings", "Min", "0"}, in_dir);
    EXPECT_EQ(write.exit_code, 2);
    EXPECT_EQ(write.output, "nach " + name + " kann nicht geschrieben werden");
  }
  EXPECT_EQ(ReadBytes(dir / "vesmo.ini"), "[Settings]\r\nMin=1\r\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"sub", "vesmo.ini"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// Memory is bounded, however large the file and its lines: in an address space far smaller
// than the file, a file of short lines is read and written as usual, and so is a file with
// one long line in the section: the line is passed over by reads and copied through by
// the save that adds a missing key after it, and replaced whole when it is the key's.
TEST(Profile, MemoryIsBoundedHoweverLongTheFileAndItsLines) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory at start-up, which no address "
                    "space of 48 MB holds; the build without sanitizers runs this test";
  }
  if (test_support::RunChild({"prlimit", "--as=100000000", "--", "true"}).exit_code != 0) {
    GTEST_SKIP() << "prlimit is not usable here";
  }
  constexpr std::size_t kFileBytes = 96 * 1024 * 1024;  // beyond the 48 MB allowed
  const std::vector<std::string> limited = {"prlimit", "--as=" + std::to_string(48 << 20), "--",
                                            PROFILE_TOOL};
  auto tool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), limited.begin(), limited.end());
    return test_support::RunChild(args);
  };
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  {
    std::ofstream out(ini, std::ios::binary);
    out << "[Other]\r\n";
    const std::string line = "; " + std::string(96, 'c') + "\r\n";
    for (std::size_t size = 0; size < kFileBytes; size += line.size()) out << line;
    out << "[Settings]\r\nMin=0\r\n";
  }
  const auto write = tool({"write", ini, "Settings", "Min", "1"});
  EXPECT_EQ(write.exit_code, 0) << write.output;
  const auto read = tool({"read", ini, "Settings", "Min", "def"});
  EXPECT_EQ(read.exit_code, 0);
  EXPECT_EQ(read.output, "1");

  const std::string long_value(kFileBytes, '1');
  {
    std::ofstream out(ini, std::ios::binary | std::ios::trunc);
    out << "[Settings]\r\nAdvMode=" << long_value << "\r\nMin=1\r\n";
  }
  const auto long_read = tool({"read", ini, "Settings", "Min", "def"});
  EXPECT_EQ(long_read.exit_code, 0);
  EXPECT_EQ(long_read.output, "1");
  const auto long_value_read = tool({"read", ini, "Settings", "AdvMode", "def"});
  EXPECT_EQ(long_value_read.exit_code, 0);
  EXPECT_EQ(long_value_read.output, "def");
  for (const auto& [key, value] : {std::pair{"Min", "0"}, std::pair{"ConCheck", "1"}}) {
    const auto save = tool({"write", ini, "Settings", key, value});
    EXPECT_EQ(save.exit_code, 0) << key << ": " << save.output;
  }
  EXPECT_TRUE(ReadBytes(ini) ==
              "[Settings]\r\nAdvMode=" + long_value + "\r\nMin=0\r\nConCheck=1\r\n")
      << "the long line was not copied through as it was";
  const auto replace = tool({"write", ini, "Settings", "AdvMode", "0"});
  EXPECT_EQ(replace.exit_code, 0) << replace.output;
  EXPECT_EQ(ReadBytes(ini), "[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=1\r\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

}  // namespace
