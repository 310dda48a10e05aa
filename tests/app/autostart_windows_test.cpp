// "Add to Autostart" on Windows over the two Run keys, the machine's and the user's, each
// writable, refusing or missing: keys of the tests' own stand in for them.
#include "platform/autostart_windows.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/app/autostart_places.h"
#include "tests/app/program_fixture.h"
#include "tests/support/test_registry_windows.h"

namespace {

using autostart_places::State;
using autostart_places::Written;
using ui::sim::EndReason;

class AutostartKeysTest : public ProgramTest,
                          public testing::WithParamInterface<autostart_places::Case> {
 protected:
  AutostartKeysTest() {
    services_.module_file_name = [] { return std::string("C:\\Program Files\\Vesmo\\vesmo.exe"); };
    services_.set_autostart_value = [](const std::string& name, const std::string& program) {
      const auto key = [](const char* name) {
        return platform::RegistryKey{platform::RegistryKey::Root::kCurrentUser,
                                     test_support::TestKey::PathOf(name)};
      };
      platform::SetAutostartValue({key("Machine\\Run"), key("User\\Run")}, name, program);
    };
  }

  void Prepare(const char* key, State state) {
    if (state == State::kWritable) test_key_.Make(key);
    if (state == State::kRefused) test_key_.MakeReadOnly(key);
  }

  test_support::TestKey test_key_;
};

TEST_P(AutostartKeysTest, WritesUnderTheFirstKeyThatTakesTheValueAndShowsTheBox) {
  const autostart_places::Case& c = GetParam();
  Prepare("Machine\\Run", c.machine);
  Prepare("User\\Run", c.user);
  At(100, [this] {
    Main().CheckBox1->UserClick();  // advanced mode shows the button
    sim_.AnswerNextBox();
    Main().Button6->UserClick();
  });
  RunProgram(1000, EndReason::TimeUp);

  ASSERT_EQ(sim_.Boxes().size(), 1u);
  const auto& box = sim_.Boxes()[0].request;
  if (c.written == Written::kNowhere) {
    EXPECT_EQ(box.text, "Konnte Daten f\xC3\xBCr 'Vesmo 2.0' nicht setzen.");
    EXPECT_EQ(box.icon, ui::MessageIcon::Error);
  } else {
    EXPECT_EQ(box.text, "Key successfully added. Vesmo will now automatically start");
    EXPECT_EQ(box.caption, "No errors");
  }
  EXPECT_EQ(test_support::TestKey::HasValue("Machine\\Run", L"Vesmo 2.0"),
            c.written == Written::kMachine);
  EXPECT_EQ(test_support::TestKey::HasValue("User\\Run", L"Vesmo 2.0"),
            c.written == Written::kUser);
  if (c.machine == State::kMissing) {
    EXPECT_FALSE(test_support::TestKey::Exists("Machine\\Run")) << "never made";
  }
}

INSTANTIATE_TEST_SUITE_P(Autostart, AutostartKeysTest, testing::ValuesIn(autostart_places::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
