// Writes that the system refuses. The test runs as root in CI, where permission bits stop
// nothing, so the write runs in a child that has lost root's override (see
// PermissionsEnforcingPrefix).
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using platform_test::ReadBytes;
using platform_test::RunChild;
using platform_test::ScratchDir;
using platform_test::WriteBytes;

const std::string kOldContent = "[Settings]\r\nAdvMode=1\r\nMin=0\r\nConCheck=0\r\n";

std::string Message(const std::string& path) {
  return "nach " + path + " kann nicht geschrieben werden";
}

class DeniedWrite : public testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    if (!platform_test::PermissionsEnforcingPrefix(prefix_, &why_not)) GTEST_SKIP() << why_not;
  }

  platform_test::ChildResult WriteInChild(const std::string& path) {
    std::vector<std::string> command = prefix_;
    command.insert(command.end(), {PROFILE_TOOL, "write", path, "Settings", "Min", "1"});
    return RunChild(command);
  }

  std::vector<std::string> prefix_;
};

TEST_F(DeniedWrite, ReadOnlyDirectoryWithoutFile) {
  ScratchDir dir;
  chmod(dir.path().c_str(), 0555);
  const auto result = WriteInChild(dir / "vesmo.ini");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.output, Message(dir / "vesmo.ini"));
  EXPECT_TRUE(dir.Entries().empty()) << "no file and no temporary may be left";
}

TEST_F(DeniedWrite, ReadOnlyFileInWritableDirectory) {
  // A rename would replace the file in spite of its bits: the file itself must be asked.
  ScratchDir dir;
  WriteBytes(dir / "vesmo.ini", kOldContent);
  chmod((dir / "vesmo.ini").c_str(), 0444);
  const auto result = WriteInChild(dir / "vesmo.ini");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.output, Message(dir / "vesmo.ini"));
  EXPECT_EQ(ReadBytes(dir / "vesmo.ini"), kOldContent);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

TEST_F(DeniedWrite, WritableButUnreadableFileIsNotOverwritten) {
  // Rewriting without knowing the other lines would lose them.
  ScratchDir dir;
  WriteBytes(dir / "vesmo.ini", kOldContent);
  chmod((dir / "vesmo.ini").c_str(), 0200);
  const auto result = WriteInChild(dir / "vesmo.ini");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.output, Message(dir / "vesmo.ini"));
  EXPECT_EQ(ReadBytes(dir / "vesmo.ini"), kOldContent);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

TEST_F(DeniedWrite, ReadOnlyFileReachedThroughALink) {
  ScratchDir dir;
  WriteBytes(dir / "target.ini", kOldContent);
  chmod((dir / "target.ini").c_str(), 0444);
  symlink("target.ini", (dir / "vesmo.ini").c_str());
  const auto result = WriteInChild(dir / "vesmo.ini");
  EXPECT_EQ(result.output, Message(dir / "vesmo.ini"));
  EXPECT_EQ(ReadBytes(dir / "target.ini"), kOldContent);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"target.ini", "vesmo.ini"}));
}

TEST(FullDiskWrite, ShortWriteLeavesTheFileAsItWas) {
  // A file size limit makes the temporary's write stop short, as a full disk would.
  if (RunChild({"prlimit", "--fsize=1024", "--", "true"}).exit_code != 0) {
    GTEST_SKIP() << "prlimit is not usable here";
  }
  ScratchDir dir;
  const std::string big = kOldContent + "Pad=" + std::string(4000, 'p') + "\r\n";
  WriteBytes(dir / "vesmo.ini", big);
  const auto result = RunChild({"prlimit", "--fsize=1024", "--", PROFILE_TOOL, "write",
                           dir / "vesmo.ini", "Settings", "Min", "1"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.output, Message(dir / "vesmo.ini"));
  EXPECT_EQ(ReadBytes(dir / "vesmo.ini"), big);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

}  // namespace
