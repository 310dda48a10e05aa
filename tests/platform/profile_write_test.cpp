#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <ostream>

#include "platform/profile.h"
#include "tests/support/test_support.h"

namespace {

using platform::ReadProfileString;
using platform::WriteProfileString;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;
using namespace std::string_literals;  // "..."s keeps embedded NUL bytes

TEST(WriteProfile, ThreeWritesOnAMissingFileMakeTheFourLineFile) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  WriteProfileString(ini, "Settings", "AdvMode", "0");
  WriteProfileString(ini, "Settings", "Min", "0");
  WriteProfileString(ini, "Settings", "ConCheck", "0");
  EXPECT_EQ(ReadBytes(ini), "[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});  // no temporaries left
}

struct WriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;  // the whole file, byte for byte
};

// Test names show the case, not its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

const WriteCase kWriteCases[] = {
    // Replacing: the key keeps its spelling from the file, the line its own line end;
    // blanks around the old value go.
    {"replace_keeps_key_spelling", "[settings]\r\n  ADVMODE \t= 0 \r\nMin=0\r\n", "Settings",
     "AdvMode", "1", "[settings]\r\nADVMODE=1\r\nMin=0\r\n"},
    {"replace_keeps_lf_line_end", "[S]\nA=0\nB=0\n", "S", "A", "1", "[S]\nA=1\nB=0\n"},
    {"replace_keeps_cr_line_end", "[S]\rA=0\rB=0\r", "S", "B", "1", "[S]\rA=0\rB=1\r"},
    {"replace_last_line_without_end", "[S]\r\nA=0", "S", "A", "1", "[S]\r\nA=1"},
    {"replace_longer_and_shorter", "[S]\r\nA=12345\r\nB=x\r\n", "S", "A", "", "[S]\r\nA=\r\nB=x\r\n"},
    {"replace_after_byte_order_mark", "\xEF\xBB\xBF[S]\r\nA=0\r\n", "S", "A", "1",
     "\xEF\xBB\xBF[S]\r\nA=1\r\n"},
    // Adding a key: after the last key line of its section, before blank lines and
    // comments that close the section.
    {"add_key_to_section_in_the_middle",
     "; top\r\n[A]\r\nx=1\r\n\r\n[Settings]\r\nAdvMode=0\r\n\r\n; about B\r\n[B]\r\ny=2\r\n",
     "Settings", "Min", "1",
     "; top\r\n[A]\r\nx=1\r\n\r\n[Settings]\r\nAdvMode=0\r\nMin=1\r\n\r\n; about B\r\n[B]\r\n"
     "y=2\r\n"},
    {"add_key_to_empty_section", "[Settings]\n[B]\n", "Settings", "Min", "1",
     "[Settings]\nMin=1\r\n[B]\n"},
    {"add_key_before_commented_key", "[Settings]\r\nAdvMode=0\r\n;Min=0\r\n", "Settings", "Min",
     "1", "[Settings]\r\nAdvMode=0\r\nMin=1\r\n;Min=0\r\n"},
    {"add_key_after_header_without_end", "[Settings]", "Settings", "Min", "1",
     "[Settings]\r\nMin=1\r\n"},
    {"add_key_after_last_line_without_end", "[Settings]\nAdvMode=0", "Settings", "Min", "1",
     "[Settings]\nAdvMode=0\r\nMin=1\r\n"},
    // Adding a section at the end.
    {"add_section_file_ends_with_line_end", "[A]\nx=1\n", "Settings", "Min", "1",
     "[A]\nx=1\n[Settings]\r\nMin=1\r\n"},
    {"add_section_file_ends_with_cr", "[A]\rx=1\r", "Settings", "Min", "1",
     "[A]\rx=1\r[Settings]\r\nMin=1\r\n"},
    {"add_section_file_ends_without_line_end", "[A]\r\nx=1", "Settings", "Min", "1",
     "[A]\r\nx=1\r\n[Settings]\r\nMin=1\r\n"},
    {"add_section_to_empty_file", "", "Settings", "Min", "1", "[Settings]\r\nMin=1\r\n"},
    {"add_section_after_byte_order_mark_only", "\xEF\xBB\xBF", "Settings", "Min", "1",
     "\xEF\xBB\xBF[Settings]\r\nMin=1\r\n"},
    {"key_before_any_section_is_not_ours", "Min=0\r\n", "Settings", "Min", "1",
     "Min=0\r\n[Settings]\r\nMin=1\r\n"},
    // Duplicates: the first section and its first key are written, the others stay.
    {"duplicate_keys", "[S]\r\nA=0\r\na=0\r\n", "S", "A", "1", "[S]\r\nA=1\r\na=0\r\n"},
    {"duplicate_sections", "[S]\r\nA=0\r\n[s]\r\nA=0\r\nB=0\r\n", "S", "B", "1",
     "[S]\r\nA=0\r\nB=1\r\n[s]\r\nA=0\r\nB=0\r\n"},
    // Odd bytes on the lines around the write stay as they are.
    {"odd_bytes_untouched",
     "\0\xFF\xFE\r\n[A]\rz=\x80\0\n"s + std::string(100000, '\xE9') +
         "\r\r\n[Settings]\r\nMin=0\r\n\t\0\r\n"s,
     "Settings", "Min", "1",
     "\0\xFF\xFE\r\n[A]\rz=\x80\0\n"s + std::string(100000, '\xE9') +
         "\r\r\n[Settings]\r\nMin=1\r\n\t\0\r\n"s},
    // A line break in the value would make lines of its own.
    {"value_cut_at_line_break", "[S]\r\nA=0\r\nB=0\r\n", "S", "A", "1\r\nB=1",
     "[S]\r\nA=1\r\nB=0\r\n"},
};

class WriteProfileCases : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteProfileCases, ChangesOnlyTheKeyLine) {
  const WriteCase& c = GetParam();
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  WriteBytes(ini, c.before);
  WriteProfileString(ini, c.section, c.key, c.value);
  EXPECT_EQ(ReadBytes(ini), c.after);
  const std::string value = c.value;
  const std::string written = value.substr(0, value.find_first_of("\r\n"));
  EXPECT_EQ(ReadProfileString(ini, c.section, c.key, "def"), written);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

INSTANTIATE_TEST_SUITE_P(Profile, WriteProfileCases, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

TEST(WriteProfile, DanglingLinkCreatesItsTarget) {
  ScratchDir dir;
  mkdir((dir / "real").c_str(), 0755);
  ASSERT_EQ(symlink((dir / "real/target.ini").c_str(), (dir / "vesmo.ini").c_str()), 0);
  WriteProfileString(dir / "vesmo.ini", "Settings", "Min", "1");
  EXPECT_EQ(ReadBytes(dir / "real/target.ini"), "[Settings]\r\nMin=1\r\n");
  struct stat st {};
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
      struct stat a {}, b {};
      if (lstat(ini.c_str(), &a) == 0 && lstat(other.c_str(), &b) == 0 &&
          !S_ISFIFO(a.st_mode) && !S_ISFIFO(b.st_mode)) {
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
  const auto read = test_support::RunChild(
      {PROFILE_TOOL, "read", "vesmo.ini", "Settings", "Min", "def"}, in_dir);
  EXPECT_EQ(read.output, "def");
  for (const std::string name : {"vesmo.ini", "sub/vesmo.ini", "new.ini"}) {
    const auto write = test_support::RunChild(
        {PROFILE_TOOL, "write", name, "Settings", "Min", "0"}, in_dir);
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

// Memory grows with the longest line, not with the file: in an address space far smaller
// than the file, a file of short lines is read and written as usual, and a file that is
// one long line reads as the default and fails to write, without crashing.
TEST(Profile, MemoryIsBoundedByTheLongestLineNotTheFile) {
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

  {
    std::ofstream out(ini, std::ios::binary | std::ios::trunc);
    out << "[Settings]\r\nAdvMode=" << std::string(kFileBytes, '1') << "\r\nMin=1\r\n";
  }
  const auto long_read = tool({"read", ini, "Settings", "Min", "def"});
  EXPECT_EQ(long_read.exit_code, 0);
  EXPECT_EQ(long_read.output, "def");
  const auto long_write = tool({"write", ini, "Settings", "Min", "0"});
  EXPECT_EQ(long_write.exit_code, 2);
  EXPECT_EQ(long_write.output, "nach " + ini + " kann nicht geschrieben werden");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

}  // namespace
