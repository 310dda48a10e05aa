// Reading files that Linux alone can make: FIFOs, links, unreadable files for root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "platform/profile/profile.h"
#include "tests/support/test_support.h"

namespace {

using platform::ReadProfileString;
using test_support::ScratchDir;
using test_support::WriteBytes;

TEST(ReadProfile, PathsWithoutAReadableFileGiveTheDefault) {
  ScratchDir dir;
  WriteBytes(dir / "file", "[Settings]\r\nMin=1\r\n");
  mkdir((dir / "directory").c_str(), 0755);
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // blocking open would hang the test.
  mkfifo((dir / "fifo").c_str(), 0644);  // must not block the reader
  symlink("nowhere", (dir / "dangling").c_str());
  // "missing" is never created, and "file/below" uses a regular file as if it were a folder, so
  // the path cannot be resolved.
  for (const std::string name : {"missing", "directory", "fifo", "dangling", "file/below"}) {
    EXPECT_EQ(ReadProfileString(dir / name, "Settings", "Min", "def"), "def") << name;
  }
}

// Mode 0 does not stop root, so the read runs in a child without that override.
TEST(ReadProfile, UnreadableFileGivesTheDefault) {
  std::string why_not;
  if (!test_support::FileOverrideCanBeDropped(&why_not)) GTEST_SKIP() << why_not;
  ScratchDir dir;
  WriteBytes(dir / "vesmo.ini", "[Settings]\r\nMin=1\r\n");
  chmod((dir / "vesmo.ini").c_str(), 0);
  const auto result =
      test_support::RunChild({PROFILE_TOOL, "read", dir / "vesmo.ini", "Settings", "Min", "def"},
                             {.working_dir = "", .drop_file_override = true});
  // The default counts as an ordinary answer: the tool prints it and still exits with 0.
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.output, "def");
}

}  // namespace
