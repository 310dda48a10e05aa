// How often Exit and closing write the settings file, as the kernel reports its
// replacements.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/app/program_fixture.h"

namespace {

using ui::sim::EndReason;

// Counts how often the settings file is replaced on the ways out of the program. At queues user
// actions at simulated milliseconds, and RunProgram then plays them and is told which ending to
// expect. TakeWrites returns the writes since its last call, so a call just before the action
// drops those made earlier. One save replaces the file three times, once per key, so 3 means one
// save and 6 means two.
class StartupSavesTest : public ProgramTest {};

TEST_F(StartupSavesTest, ExitFromInsideARunEndsAtOnceAndSavesOnce) {
  server_.default_reply.never = true;  // the run sits in its first transfer
  At(100, [this] { Main().Button1->UserClick(); });
  At(500, [this] {
    settings_.TakeWrites();
    Main().CheckBox1->UserClick();  // advanced mode alone is not saved...
    EXPECT_EQ(settings_.TakeWrites(), 0);
    Main().Button4->UserClick();  // ...until the window is destroyed on the way out
    ADD_FAILURE() << "nothing runs after Exit";
  });
  const auto result = RunProgram(10'000, EndReason::Exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(settings_.TakeWrites(), 3) << "one save of three keys, by the destroy handler";
  EXPECT_NE(settings_.ReadIni().find("AdvMode=1"), std::string::npos);
  EXPECT_EQ(Main().Label3->Caption(), "Simulating active connection..")
      << "the run does none of its end steps";
  EXPECT_FALSE(Main().Visible());
  EXPECT_EQ(server_.requests.size(), 1u);
}

TEST_F(StartupSavesTest, TrayMenuExitWhileIdleEndsWithoutTheCloseHandler) {
  At(100, [this] {
    settings_.TakeWrites();
    Main().Exit1->UserClick();
  });
  const auto result = RunProgram(1000, EndReason::Exited);
  EXPECT_EQ(result.exit_code, 0);
  // Three and not six: Exit skips the close handler, so only the destroy handler saves.
  EXPECT_EQ(settings_.TakeWrites(), 3);
  EXPECT_TRUE(sim_.Boxes().empty());
}

TEST_F(StartupSavesTest, ClosingTheWindowSavesTwiceAndEnds) {
  At(100, [this] {
    settings_.TakeWrites();
    Main().UserClose();
  });
  const auto result = RunProgram(1000, EndReason::Returned);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(sim_.Now(), 100u) << "the program ends at once when idle";
  EXPECT_EQ(settings_.TakeWrites(), 6) << "close handler, then destroy handler";
}

TEST_F(StartupSavesTest, ClosingDuringARunLetsTheRunGoOnUntilStopped) {
  At(100, [this] { Main().Button1->UserClick(); });
  At(1000, [this] {
    settings_.TakeWrites();
    Main().UserClose();
    EXPECT_EQ(settings_.TakeWrites(), 3) << "saved at once";
  });
  At(200'000, [this] {
    EXPECT_TRUE(Main().Visible());
    ExpectRunning();
    Main().Button2->UserClick();
  });
  RunProgram(400'000, EndReason::Returned);  // once the run is over
  EXPECT_EQ(sim_.Now(), 200'000u);
  // The preselected RadioButton2 means a transfer every three minutes: 100 + 180,000 = 180,100.
  // The second one falls after the close at 1000, which shows that the run really went on.
  EXPECT_EQ(server_.RequestTimes(), (std::vector<std::uint64_t>{100, 180'100}));
  EXPECT_EQ(settings_.TakeWrites(), 3) << "the destroy handler saves once more";
}

}  // namespace
