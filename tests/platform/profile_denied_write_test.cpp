// Writes where the folder or the file says no, and writes that must go into the file
// itself because no temporary can be made beside it. The writes run in a child that has
// lost root's override of permission bits (see DropFileOverride).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/in_place_cases.h"
#include "tests/support/test_support.h"

namespace {

using test_support::ReadBytes;
using test_support::RunChild;
using test_support::ScratchDir;
using test_support::WriteBytes;

const std::string& kOldContent = in_place::kSettings;

std::string Message(const std::string& path) {
  return "nach " + path + " kann nicht geschrieben werden";
}

test_support::ChildResult WriteInChild(const std::string& path, const std::string& key,
                                       const std::string& value) {
  return RunChild({PROFILE_TOOL, "write", path, "Settings", key, value},
                  {.working_dir = "", .drop_file_override = true});
}

class WithoutFileOverride {
 protected:
  void SkipUnlessOverrideCanBeDropped() {
    std::string why_not;
    if (!test_support::FileOverrideCanBeDropped(&why_not)) GTEST_SKIP() << why_not;
  }
};

struct DeniedCase {
  const char* name;
  void (*prepare)(const ScratchDir& dir);
  std::vector<std::string> entries_after;
  const char* unchanged;  // a file that must still hold kOldContent, or nullptr
};

void PrintTo(const DeniedCase& c, std::ostream* os) { *os << c.name; }

void OldFile(const ScratchDir& dir, const std::string& name, mode_t mode) {
  WriteBytes(dir / name, kOldContent);
  chmod((dir / name).c_str(), mode);
}

const DeniedCase kDeniedCases[] = {
    {"read_only_directory_without_file",
     [](const ScratchDir& dir) { chmod(dir.path().c_str(), 0555); },
     {},
     nullptr},
    // A rename would replace the file in spite of its bits: the file itself must be asked.
    {"read_only_file_in_writable_directory",
     [](const ScratchDir& dir) { OldFile(dir, "vesmo.ini", 0444); },
     {"vesmo.ini"},
     "vesmo.ini"},
    {"read_only_file_in_read_only_directory",
     [](const ScratchDir& dir) {
       OldFile(dir, "vesmo.ini", 0444);
       chmod(dir.path().c_str(), 0555);
     },
     {"vesmo.ini"},
     "vesmo.ini"},
    // Rewriting without knowing the other lines would lose them, in place or not.
    {"writable_but_unreadable_file",
     [](const ScratchDir& dir) { OldFile(dir, "vesmo.ini", 0200); },
     {"vesmo.ini"},
     "vesmo.ini"},
    {"writable_but_unreadable_file_in_read_only_directory",
     [](const ScratchDir& dir) {
       OldFile(dir, "vesmo.ini", 0200);
       chmod(dir.path().c_str(), 0555);
     },
     {"vesmo.ini"},
     "vesmo.ini"},
    {"read_only_file_reached_through_a_link",
     [](const ScratchDir& dir) {
       OldFile(dir, "target.ini", 0444);
       symlink("target.ini", (dir / "vesmo.ini").c_str());
     },
     {"target.ini", "vesmo.ini"},
     "target.ini"},
};

class DeniedWrite : public testing::TestWithParam<DeniedCase>, public WithoutFileOverride {
 protected:
  void SetUp() override { SkipUnlessOverrideCanBeDropped(); }
};

TEST_P(DeniedWrite, FailsWithTheMessageAndChangesNothing) {
  const DeniedCase& c = GetParam();
  ScratchDir dir;
  c.prepare(dir);
  const auto result = WriteInChild(dir / "vesmo.ini", "Min", "1");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.output, Message(dir / "vesmo.ini"));
  if (c.unchanged) {
    EXPECT_EQ(ReadBytes(dir / c.unchanged), kOldContent);
  }
  EXPECT_EQ(dir.Entries(), c.entries_after) << "no temporary may be left";
}

INSTANTIATE_TEST_SUITE_P(Profile, DeniedWrite, testing::ValuesIn(kDeniedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A writable file in a folder that is not writable: no temporary can be made, so the file
// itself is rewritten.
class InPlaceWrite : public testing::TestWithParam<in_place::Case>, public WithoutFileOverride {
 protected:
  void SetUp() override { SkipUnlessOverrideCanBeDropped(); }
};

void ExpectRewrittenInPlace(const in_place::Case& c) {
  ScratchDir dir;
  WriteBytes(dir / "vesmo.ini", c.before);
  chmod((dir / "vesmo.ini").c_str(), 0640);
  struct stat before {};
  ASSERT_EQ(stat((dir / "vesmo.ini").c_str(), &before), 0);
  chmod(dir.path().c_str(), 0555);

  const auto result = WriteInChild(dir / "vesmo.ini", c.key, c.value);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(ReadBytes(dir / "vesmo.ini"), c.after);
  struct stat after {};
  ASSERT_EQ(stat((dir / "vesmo.ini").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file itself, not a new one";
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"vesmo.ini"});
}

TEST_P(InPlaceWrite, WritableFileInReadOnlyDirectoryIsRewrittenInPlace) {
  ExpectRewrittenInPlace(GetParam());
}

class InPlaceWriteOfLongLines : public testing::Test, public WithoutFileOverride {
 protected:
  void SetUp() override { SkipUnlessOverrideCanBeDropped(); }
};

TEST_F(InPlaceWriteOfLongLines, LinesOverTheLimitAreMovedAsTheyAre) {
  for (const in_place::Case& c : in_place::LongLineCases()) {
    SCOPED_TRACE(c.name);
    ExpectRewrittenInPlace(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Profile, InPlaceWrite, testing::ValuesIn(in_place::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

TEST(FullDiskWrite, InPlaceRewriteThatCannotGrowTheFileChangesNothing) {
  // A second link sends the save into the file itself; the limit stops it from growing.
  if (RunChild({"prlimit", "--fsize=4096", "--", "true"}).exit_code != 0) {
    GTEST_SKIP() << "prlimit is not usable here";
  }
  ScratchDir dir;
  const std::string content = kOldContent + "Pad=" + std::string(4000, 'p') + "\r\n";
  WriteBytes(dir / "vesmo.ini", content);
  ASSERT_EQ(link((dir / "vesmo.ini").c_str(), (dir / "other.ini").c_str()), 0);
  const auto result = RunChild({"prlimit", "--fsize=4096", "--", PROFILE_TOOL, "write",
                                dir / "vesmo.ini", "Settings", "AdvMode", std::string(200, '1')});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.output, Message(dir / "vesmo.ini"));
  EXPECT_EQ(ReadBytes(dir / "vesmo.ini"), content);
}

}  // namespace
