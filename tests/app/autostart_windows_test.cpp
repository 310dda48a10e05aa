// "Add to Autostart" on Windows over the two Run keys, the machine's and the user's, each
// writable, refusing or missing. Keys of the tests' own stand in for the two root keys, so
// that the program's own code, which names the real roots, reaches them. The value goes
// under the machine's key alone; where that refuses or is missing, the error box shows and
// the user's key is left as it was.
#include <windows.h>
// After <windows.h>, whose types they use.
#include <gtest/gtest.h>

#include <string>

#include "platform/autostart.h"
#include "tests/app/autostart_places.h"
#include "tests/app/program_fixture.h"
#include "tests/support/test_registry_windows.h"

namespace {

using autostart_places::State;
using test_support::TestKey;
using ui::sim::EndReason;

constexpr char kRunPath[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The Run key below the key standing in for a root.
std::string RunKeyBelow(const std::string& root) { return root + "\\" + kRunPath; }

class AutostartKeysTest : public ProgramTest,
                          public testing::WithParamInterface<autostart_places::Case> {
 protected:
  AutostartKeysTest() {
    services_.module_file_name = [] { return std::string("C:\\Program Files\\Vesmo\\vesmo.exe"); };
    services_.set_autostart_value = [](const std::string& name, const std::string& program) {
      const test_support::RootStandIn machine(HKEY_LOCAL_MACHINE, "Machine");
      const test_support::RootStandIn user(HKEY_CURRENT_USER, "User");
      platform::SetLogonAutostartValue(name, program);
    };
  }

  // The key standing in for a root is always there; the Run key below it as the case says.
  void Prepare(const std::string& root, State state) {
    test_key_.Make(root);
    if (state == State::kWritable) test_key_.Make(RunKeyBelow(root));
    if (state == State::kRefused) test_key_.MakeReadOnly(RunKeyBelow(root));
  }

  TestKey test_key_;
};

TEST_P(AutostartKeysTest, WritesUnderTheMachinesKeyOnlyAndShowsTheBox) {
  const autostart_places::Case& c = GetParam();
  Prepare("Machine", c.machine);
  Prepare("User", c.user);
  At(100, [this] {
    Main().CheckBox1->UserClick();  // advanced mode shows the button
    sim_.AnswerNextBox();
    Main().Button6->UserClick();
  });
  RunProgram(1000, EndReason::TimeUp);

  ASSERT_EQ(sim_.Boxes().size(), 1u);
  const auto& box = sim_.Boxes()[0].request;
  if (c.written) {
    EXPECT_EQ(box.text, "Key successfully added. Vesmo will now automatically start");
    EXPECT_EQ(box.caption, "No errors");
  } else {
    EXPECT_EQ(box.text, "Konnte Daten f\xC3\xBCr 'Vesmo 2.0' nicht setzen.");
    EXPECT_EQ(box.caption, "Vesmo 2.0");
    EXPECT_EQ(box.icon, ui::MessageIcon::Error);
  }
  EXPECT_EQ(TestKey::HasValue(RunKeyBelow("Machine"), L"Vesmo 2.0"), c.written);
  EXPECT_FALSE(TestKey::HasValue(RunKeyBelow("User"), L"Vesmo 2.0")) << "nothing for the user";
  // A missing Run key is never made, neither the machine's nor the user's.
  if (c.machine == State::kMissing) {
    EXPECT_FALSE(TestKey::Exists("Machine\\SOFTWARE"));
  }
  if (c.user == State::kMissing) {
    EXPECT_FALSE(TestKey::Exists("User\\SOFTWARE"));
  }
}

INSTANTIATE_TEST_SUITE_P(Autostart, AutostartKeysTest, testing::ValuesIn(autostart_places::kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
