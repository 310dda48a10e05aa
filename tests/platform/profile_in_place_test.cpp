// A settings file with a second hard link is rewritten in place, so that both names show
// the save: the in-place table on both systems.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "tests/platform/in_place_cases.h"
#include "tests/support/test_support.h"

namespace {

using test_support::PathFromUtf8;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// The second name is made before the save, since only then can the two names part: a save that put
// a new file under vesmo.ini would leave other-name.ini holding c.before, and the second byte
// comparison would fail.
void ExpectEveryNameShowsTheSave(const in_place::Case& c) {
  ScratchDir dir;
  const std::string ini = dir / "vesmo.ini";
  const std::string other = dir / "other-name.ini";
  WriteBytes(ini, c.before);
  std::filesystem::create_hard_link(PathFromUtf8(ini), PathFromUtf8(other));

  platform::WriteProfileString(ini, "Settings", c.key, c.value);

  EXPECT_EQ(ReadBytes(ini), c.after);
  EXPECT_EQ(ReadBytes(other), c.after);
  // A temporary left beside the two names would show up here as a third entry.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"other-name.ini", "vesmo.ini"}));
}

class InPlaceThroughLink : public testing::TestWithParam<in_place::Case> {};

TEST_P(InPlaceThroughLink, EveryNameShowsTheSave) { ExpectEveryNameShowsTheSave(GetParam()); }

// TEST takes the name as a plain suite label, not as the fixture class above; the parameterised
// suite runs as Profile/InPlaceThroughLink, so the two do not clash.
TEST(InPlaceThroughLink, LinesOverTheLimitAreMovedAsTheyAre) {
  for (const in_place::Case& c : in_place::LongLineCases()) {
    SCOPED_TRACE(c.name);
    ExpectEveryNameShowsTheSave(c);
  }
}

INSTANTIATE_TEST_SUITE_P(Profile, InPlaceThroughLink, testing::ValuesIn(in_place::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
