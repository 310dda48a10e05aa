// The traffic run: Start, the wait, the transfer, Stop, Reconnect and the tray's items.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>

#include "tests/app/program_fixture.h"

namespace {

using ui::sim::EndReason;

using Times = std::vector<std::uint64_t>;

class RunTest : public ProgramTest {};

TEST_F(RunTest, StartFetchesAtOnceThenAfterEachIntervalFromTheEndOfTheTransfer) {
  server_.default_reply.duration_ms = 700;
  At(100, [this] { Main().Button1->UserClick(); });
  At(101, [this] {
    ExpectRunning();
    EXPECT_EQ(TransferInterval, 180'000);
  });
  RunProgram(400'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{100, 180'800, 361'500}));
  for (const auto& request : server_.requests) EXPECT_EQ(request.url, TrafficUrl);
}

TEST_F(RunTest, TheTrafficAddressIsAPlainHttpHostAndNothingElse) {
  At(100, [this] { Main().Button1->UserClick(); });
  RunProgram(1000, EndReason::TimeUp);
  ASSERT_EQ(server_.requests.size(), 1u);
  const std::string url = server_.requests[0].url;
  ASSERT_EQ(url.rfind("http://", 0), 0u);
  const std::string host = url.substr(7);
  EXPECT_FALSE(host.empty());
  EXPECT_EQ(host.find_first_of("/:?#"), std::string::npos) << "no port, path or query";
}

struct IntervalCase {
  int radio;  // 1..4
  std::int32_t interval_ms;
};

// Test names show the case, not its bytes.
void PrintTo(const IntervalCase& c, std::ostream* os) { *os << "RadioButton" << c.radio; }

class IntervalTest : public ProgramTest, public ::testing::WithParamInterface<IntervalCase> {};

// No transfer one millisecond early, exactly one on time.
TEST_P(IntervalTest, TheCheckedRadioButtonSetsTheInterval) {
  const IntervalCase c = GetParam();
  At(10, [this, c] {
    ui::RadioButton* radios[] = {Main().RadioButton1, Main().RadioButton2, Main().RadioButton3,
                                 Main().RadioButton4};
    radios[c.radio - 1]->UserClick();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(radios[i]->Checked(), i == c.radio - 1);
    Main().Button1->UserClick();
  });
  At(10 + c.interval_ms - 1, [this] { EXPECT_EQ(server_.requests.size(), 1u); });
  RunProgram(10 + c.interval_ms + 1, EndReason::TimeUp);
  EXPECT_EQ(TransferInterval, c.interval_ms);
  EXPECT_EQ(server_.RequestTimes(), (Times{10, 10u + c.interval_ms}));
}

INSTANTIATE_TEST_SUITE_P(FourSpeeds, IntervalTest,
                         ::testing::Values(IntervalCase{1, 300'000}, IntervalCase{2, 180'000},
                                           IntervalCase{3, 60'000}, IntervalCase{4, 30'000}));

// The interval chosen with the keyboard alone: the arrows stay in the radio group and
// check the button they reach; Tab then lands on Start.
TEST_F(RunTest, TheKeyboardPicksTheIntervalAndStartsTheRun) {
  At(100, [this] {
    EXPECT_EQ(Main().ActiveControl(), Main().RadioButton2) << "the group has the focus at start";
    Main().UserKey(ui::Key::Down);
    EXPECT_TRUE(Main().RadioButton3->Checked());
    EXPECT_EQ(Main().ActiveControl(), Main().RadioButton3);
    Main().UserKey(ui::Key::Tab);
    EXPECT_EQ(Main().ActiveControl(), Main().Button1);
    Main().UserKey(ui::Key::Space);
  });
  At(200, [this] {
    ExpectRunning();
    Main().UserKey(ui::Key::Up);  // the group is disabled during the run
    EXPECT_TRUE(Main().RadioButton3->Checked());
  });
  RunProgram(60'101, EndReason::TimeUp);
  EXPECT_EQ(TransferInterval, 60'000);
  EXPECT_EQ(server_.RequestTimes(), (Times{100, 60'100}));
}

// Start disabled under the focus: Tab goes on from it to Stop, which Space presses.
TEST_F(RunTest, TheKeyboardAloneStopsTheRunItStarted) {
  At(100, [this] {
    Main().UserKey(ui::Key::Tab);
    Main().UserKey(ui::Key::Space);  // the run goes on inside this key's event
  });
  At(200, [this] {
    Main().UserKey(ui::Key::Tab);
    EXPECT_EQ(Main().ActiveControl(), Main().Button2);
  });
  At(1000, [this] { Main().UserKey(ui::Key::Space); });
  At(1001, [this] {
    ExpectIdleAfterRun();
    Main().UserKey(ui::Key::BackTab);
    EXPECT_EQ(Main().ActiveControl(), Main().Button1) << "back from the disabled Stop";
  });
  RunProgram(2000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{100}));
}

TEST_F(RunTest, StopDuringTheWaitEndsTheRunAtOnce) {
  At(100, [this] { Main().Button1->UserClick(); });
  At(5'000, [this] { Main().Button2->UserClick(); });
  At(5'001, [this] { ExpectIdleAfterRun(); });
  RunProgram(400'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{100}));
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Simulating active connection..",
                                                     "Please wait. This could take a few secounds.",
                                                     "Connection terminated"}));
}

// The About window holds the run, so a first Stop cannot end it yet: a second Stop from
// the tray menu (Stop is still enabled) changes nothing, and the run ends once, after
// the window closes.
TEST_F(RunTest, ASecondStopBeforeTheRunHasEndedStopsItOnce) {
  server_.default_reply.never = true;
  At(100, [this] { Main().Button1->UserClick(); });
  At(200, [this] { Main().Button5->UserClick(); });
  At(300, [this] { Main().Stop1->UserClick(); });
  At(400, [this] {
    EXPECT_TRUE(Main().Button2->Enabled()) << "the run has not ended while held";
    Main().Stop1->UserClick();
    EXPECT_TRUE(StopRequested);
  });
  At(500, [this] {
    EXPECT_FALSE(Main().Button1->Enabled());
    About().Button3->UserClick();
  });
  At(501, [this] { ExpectIdleAfterRun(); });
  RunProgram(400'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{100})) << "no transfer after the stop";
  EXPECT_EQ(server_.disconnects_ms, (Times{300}));
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Simulating active connection..",
                                                     "Please wait. This could take a few secounds.",
                                                     "Connection terminated"}));
}

TEST_F(RunTest, StopWhileTheServerSaysNothingBreaksTheTransfer) {
  server_.default_reply.never = true;
  At(100, [this] { Main().Button1->UserClick(); });
  At(500, [this] { Main().Stop1->UserClick(); });  // the tray menu's Stop
  At(501, [this] { ExpectIdleAfterRun(); });
  RunProgram(400'000, EndReason::TimeUp);
  EXPECT_EQ(server_.disconnects_ms, (Times{500})) << "the connection is closed at once";
  EXPECT_EQ(server_.RequestTimes(), (Times{100}));
}

TEST_F(RunTest, TrayStartDuringARunAndTrayStopWhenIdleDoNothing) {
  At(100, [this] { Main().Stop1->UserClick(); });
  At(200, [this] {
    EXPECT_FALSE(Main().Label3->Visible());
    EXPECT_FALSE(StopRequested);
    Main().Start1->UserClick();  // starts a run like the button
  });
  At(300, [this] { Main().Start1->UserClick(); });
  At(400, [this] { ExpectRunning(); });
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{200}));
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Simulating active connection.."}));
}

TEST_F(RunTest, FailingTransfersKeepTheIntervalAndTheStatusLine) {
  server_.default_reply = {.duration_ms = 100, .ok = false};
  At(0, [this] {
    Main().RadioButton4->UserClick();
    Main().Button1->UserClick();
  });
  At(90'000, [this] { ExpectRunning(); });
  RunProgram(91'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{0, 30'100, 60'200, 90'300}));
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Simulating active connection.."}));
  EXPECT_TRUE(sim_.Boxes().empty());
}

TEST_F(RunTest, AServerThatStallsIsGivenUpAfterOneInterval) {
  server_.default_reply.never = true;
  At(0, [this] {
    Main().RadioButton4->UserClick();
    Main().Button1->UserClick();
  });
  At(45'000, [this] { ExpectRunning(); });
  RunProgram(125'000, EndReason::TimeUp);
  // Each stalled transfer ends after 30 s of silence, then the run waits its 30 s.
  EXPECT_EQ(server_.RequestTimes(), (Times{0, 60'000, 120'000}));
}

// The guard measures silence: a reply that keeps trickling in for three intervals is read
// to its end, as the real client reads it.
TEST_F(RunTest, AReplyThatTricklesInLongerThanAnIntervalIsNotGivenUp) {
  server_.replies.push_back({.duration_ms = 90'000, .data_every_ms = 20'000});
  At(0, [this] {
    Main().RadioButton4->UserClick();
    Main().Button1->UserClick();
  });
  RunProgram(125'000, EndReason::TimeUp);
  EXPECT_EQ(server_.transfers_ended_ms, (Times{90'000, 120'000}));
  EXPECT_EQ(server_.RequestTimes(), (Times{0, 120'000}));
}

TEST_F(RunTest, ReconnectWhileIdleBreaksThenStartsARun) {
  At(100, [this] { Main().Button3Click(Main().Button3); });
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"Breaking Connection...", "Reconnecting...",
                                                     "Simulating active connection.."}));
  EXPECT_EQ(server_.RequestTimes(), (Times{100}));
  ExpectRunning();
}

TEST_F(RunTest, ReconnectDuringAKeptAliveConnectionClosesItFirst) {
  At(100, [this] { Main().Button1->UserClick(); });
  At(200, [this] { Main().Button3Click(Main().Button3); });  // nested in the run's wait
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_EQ(server_.disconnects_ms, (Times{200}));
  EXPECT_EQ(server_.RequestTimes(), (Times{100, 200}));
}

// Each run takes the interval of the button checked when it starts, keeps it however the
// buttons are clicked meanwhile, and starts with the stop flag cleared.
TEST_F(RunTest, EachRunTakesTheIntervalCheckedAtItsStartAndClearsTheStopFlag) {
  At(100, [this] {
    Main().RadioButton3->UserClick();
    Main().Button1->UserClick();
  });
  At(200, [this] {
    EXPECT_EQ(TransferInterval, 60'000);
    Main().RadioButton1->UserClick();  // disabled during a run
    EXPECT_TRUE(Main().RadioButton3->Checked());
    Main().Button2->UserClick();
  });
  At(300, [this] {
    Main().RadioButton1->UserClick();
    StopRequested = true;  // a flag left set must not end the new run at once
    Main().Button1->UserClick();
  });
  At(301, [this] {
    EXPECT_EQ(TransferInterval, 300'000);
    EXPECT_FALSE(StopRequested);
    ExpectRunning();
  });
  RunProgram(300'301, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{100, 300, 300'300}));
}

class WrappingTickTest : public ProgramTest {
 protected:
  // The 32-bit tick count wraps 1 s after the run starts.
  WrappingTickTest() : ProgramTest(std::numeric_limits<std::uint32_t>::max() - 1'100) {}
};

TEST_F(WrappingTickTest, AWrapDuringTheWaitNeitherShortensNorLengthensIt) {
  At(100, [this] { Main().Button1->UserClick(); });
  RunProgram(400'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{100, 180'100, 360'100}));
}

}  // namespace
