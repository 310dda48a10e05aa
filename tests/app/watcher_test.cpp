// The connection watcher: a run started when a modem link is reported, stopped when a
// local network is, one check every 4 s while the box is checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/connection_state.h"
#include "tests/app/program_fixture.h"

namespace {

using platform::kConnectionLan;
using platform::kConnectionModem;
using ui::sim::EndReason;
using Times = std::vector<std::uint64_t>;
using Texts = std::vector<std::string>;

const std::uint32_t kBoth = kConnectionModem | kConnectionLan;
const char kStart[] = "Simulating active connection..";
const char kStop[] = "Please wait. This could take a few secounds.";
const char kEnd[] = "Connection terminated";

class WatcherTest : public ProgramTest {
 protected:
  WatcherTest() {
    services_.connection_state = [this](std::uint32_t& flags) {
      queries_ms_.push_back(sim_.Now());
      if (!error_.empty()) throw std::runtime_error(std::exchange(error_, {}));
      flags = flags_;  // filled in also when the answer is false
      return connected_;
    };
  }

  // What the system reports from now on.
  void Report(bool connected, std::uint32_t flags) {
    connected_ = connected;
    flags_ = flags;
  }
  void ReportAt(std::uint64_t at_ms, bool connected, std::uint32_t flags) {
    At(at_ms, [this, connected, flags] { Report(connected, flags); });
  }
  void ClickAt(std::uint64_t at_ms, ui::Button* TForm1::*button) {
    At(at_ms, [this, button] { (Main().*button)->UserClick(); });
  }
  void ToggleWatcherAt(std::uint64_t at_ms) {
    At(at_ms, [this] { Main().CheckBox3->UserClick(); });
  }
  // Checks every 4 s from first_ms up to last_ms.
  static Times EveryTick(std::uint64_t first_ms, std::uint64_t last_ms) {
    Times times;
    for (std::uint64_t at = first_ms; at <= last_ms; at += 4000) times.push_back(at);
    return times;
  }

  bool connected_ = false;
  std::uint32_t flags_ = 0;
  std::string error_;  // the next check fails with this message
  Times queries_ms_;
};

// Also: a modem reported during the run changes nothing.
TEST_F(WatcherTest, AModemReportedWhileIdleStartsARunAtTheNextTick) {
  ToggleWatcherAt(1000);
  ReportAt(6000, true, kConnectionModem);
  At(8999, [this] { EXPECT_TRUE(server_.requests.empty()); });
  At(9001, [this] { ExpectRunning(); });
  RunProgram(60'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{9000})) << "the first transfer at once";
  EXPECT_EQ(queries_ms_, EveryTick(5000, 60'000)) << "the checks go on during the run";
  ExpectRunning();
  EXPECT_EQ(StatusTexts(), (Texts{kStart}));
}

TEST_F(WatcherTest, ALocalNetworkStopsTheUsersRunAndThenDoesNothing) {
  ClickAt(100, &TForm1::Button1);
  ToggleWatcherAt(200);
  ReportAt(5000, true, kConnectionLan);
  At(8201, [this] { ExpectIdleAfterRun(); });
  RunProgram(30'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{100}));
  EXPECT_EQ(StatusTexts(), (Texts{kStart, kStop, kEnd}));
  EXPECT_EQ(queries_ms_, EveryTick(4200, 30'000));
}

// The stop comes from a tick nested inside the tick that started the run.
TEST_F(WatcherTest, ALocalNetworkStopsTheWatchersOwnRun) {
  Report(true, kConnectionModem);
  ToggleWatcherAt(0);
  ReportAt(5000, true, kConnectionLan);
  At(8001, [this] { ExpectIdleAfterRun(); });
  RunProgram(20'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{4000}));
  EXPECT_EQ(StatusTexts(), (Texts{kStart, kStop, kEnd}));
}

struct AlternationCase {
  const char* name;
  std::uint32_t transfer_ms;  // how long the first transfer of each run takes
  bool cut_short;             // the stop comes while it is still going on
};

void PrintTo(const AlternationCase& c, std::ostream* os) { *os << c.name; }

class BothBitsTest : public WatcherTest, public ::testing::WithParamInterface<AlternationCase> {};

// Both kinds reported on every tick, from idle: one tick starts a run, the next, nested in
// it, stops it, the one after starts a new run, and so on. Each run gets its first
// transfer and no other.
TEST_P(BothBitsTest, RunsStartAndStopOnAlternateTicks) {
  server_.default_reply.duration_ms = GetParam().transfer_ms;
  Report(true, kBoth);
  ToggleWatcherAt(0);
  Times starts, stops, ended;
  Texts texts;
  for (std::uint64_t at = 4000; at <= 60'000; at += 8000) {
    starts.push_back(at);
    texts.push_back(kStart);
    At(at + 1, [this] { ExpectRunning(); });
    const std::uint64_t transfer_end = at + GetParam().transfer_ms;
    if (!GetParam().cut_short && transfer_end <= 60'000) ended.push_back(transfer_end);
    if (at + 4000 > 60'000) break;
    stops.push_back(at + 4000);
    texts.insert(texts.end(), {kStop, kEnd});
    At(at + 4001, [this] { ExpectIdleAfterRun(); });
  }
  RunProgram(60'001, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), starts);
  EXPECT_EQ(server_.disconnects_ms, stops);
  EXPECT_EQ(server_.transfers_ended_ms, ended);
  EXPECT_EQ(StatusTexts(), texts);
  EXPECT_EQ(queries_ms_, EveryTick(4000, 60'000));
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, BothBitsTest,
    ::testing::Values(AlternationCase{"transfer_done_before_the_stop", 1500, false},
                      AlternationCase{"stop_cuts_the_transfer_short", 6000, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The stopped run is followed by a new one on the next tick, since the modem is still
// reported, and so on while both are.
TEST_F(WatcherTest, ALocalNetworkJoiningTheModemStopsTheRunAndTheNextTickStartsANewOne) {
  Report(true, kConnectionModem);
  ToggleWatcherAt(0);
  At(4001, [this] { ExpectRunning(); });
  ReportAt(10'000, true, kBoth);
  At(12'001, [this] { ExpectIdleAfterRun(); });
  At(16'001, [this] { ExpectRunning(); });
  At(20'001, [this] { ExpectIdleAfterRun(); });
  RunProgram(26'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{4000, 16'000, 24'000}));
  EXPECT_EQ(server_.disconnects_ms, (Times{12'000, 20'000}));
  EXPECT_EQ(StatusTexts(), (Texts{kStart, kStop, kEnd, kStart, kStop, kEnd, kStart}));
  EXPECT_EQ(queries_ms_, EveryTick(4000, 24'000));
}

// Once only the modem is reported, the run that the next start makes keeps going.
TEST_F(WatcherTest, WhenTheLocalNetworkGoesTheNextRunKeepsGoing) {
  Report(true, kBoth);
  ToggleWatcherAt(0);
  ReportAt(10'000, true, kConnectionModem);
  At(8001, [this] { ExpectIdleAfterRun(); });
  At(12'001, [this] { ExpectRunning(); });
  RunProgram(60'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{4000, 12'000}));
  EXPECT_EQ(server_.disconnects_ms, (Times{8000}));
  EXPECT_EQ(StatusTexts(), (Texts{kStart, kStop, kEnd, kStart}));
  ExpectRunning();
}

struct IgnoredCase {
  const char* name;
  bool connected;
  std::uint32_t flags;
};

void PrintTo(const IgnoredCase& c, std::ostream* os) { *os << c.name; }

class IgnoredReportTest : public WatcherTest, public ::testing::WithParamInterface<IgnoredCase> {};

// Neither starts a run while idle nor stops the user's run.
TEST_P(IgnoredReportTest, NothingHappens) {
  Report(GetParam().connected, GetParam().flags);
  ToggleWatcherAt(0);
  At(10'000, [this] {
    EXPECT_TRUE(server_.requests.empty());
    EXPECT_FALSE(Main().Label3->Visible());
    Main().Button1->UserClick();
  });
  RunProgram(30'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{10'000}));
  EXPECT_EQ(StatusTexts(), (Texts{kStart}));
  EXPECT_EQ(queries_ms_, EveryTick(4000, 30'000));
}

INSTANTIATE_TEST_SUITE_P(Reports, IgnoredReportTest,
                         ::testing::Values(IgnoredCase{"offline_whatever_the_flags", false, kBoth},
                                           IgnoredCase{"online_through_neither_kind", true, 0},
                                           IgnoredCase{"only_proxy_offline_configured", true,
                                                       0x04 | 0x20 | 0x40}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WatcherTest, AModemWhileRunningAndALocalNetworkWhileIdleDoNothing) {
  Report(true, kConnectionLan);
  ToggleWatcherAt(0);
  At(10'000, [this] {
    EXPECT_TRUE(server_.requests.empty());
    Report(true, kConnectionModem);
    Main().Button1->UserClick();
  });
  RunProgram(30'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{10'000}));
  ExpectRunning();
}

TEST_F(WatcherTest, UncheckingDuringItsRunStopsTheChecksButNotTheRun) {
  Report(true, kConnectionModem);
  ToggleWatcherAt(0);
  ToggleWatcherAt(5000);  // nested in the run started at 4000
  ReportAt(6000, true, kConnectionLan);
  At(190'000, [this] {
    ExpectRunning();
    Main().Button2->UserClick();
  });
  At(190'001, [this] { ExpectIdleAfterRun(); });
  RunProgram(200'000, EndReason::TimeUp);
  EXPECT_EQ(queries_ms_, (Times{4000}));
  EXPECT_EQ(server_.RequestTimes(), (Times{4000, 184'000}));
  EXPECT_FALSE(Main().Timer2->Enabled());
  EXPECT_EQ(settings_.ReadIni(), "[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=0\r\n");
}

TEST_F(WatcherTest, AnErrorInATickIsShownAndTheNextTickComesAsUsual) {
  error_ = "Netzwerkdienst nicht bereit";
  ToggleWatcherAt(0);
  sim_.AnswerNextBox();
  ReportAt(5000, true, kConnectionModem);
  RunProgram(9000, EndReason::TimeUp);
  ASSERT_EQ(sim_.Boxes().size(), 1u);
  EXPECT_EQ(sim_.Boxes()[0].at_ms, 4000u);
  EXPECT_EQ(sim_.Boxes()[0].request.text, "Netzwerkdienst nicht bereit.");
  EXPECT_EQ(sim_.Boxes()[0].request.caption, "Vesmo 2.0");
  EXPECT_EQ(sim_.Boxes()[0].request.icon, ui::MessageIcon::Error);
  EXPECT_EQ(queries_ms_, (Times{4000, 8000}));
  EXPECT_EQ(server_.RequestTimes(), (Times{8000}));
}

// Switched on by the settings load, exactly as by a click: first check 4 s after start-up.
TEST_F(WatcherTest, StoredOnItChecksFromFourSecondsAfterStartUp) {
  settings_.WriteIni("[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=1\r\n");
  Report(true, kConnectionModem);
  At(3999, [this] {
    EXPECT_TRUE(Main().CheckBox3->Checked());
    EXPECT_TRUE(queries_ms_.empty());
  });
  RunProgram(4001, EndReason::TimeUp);
  EXPECT_EQ(queries_ms_, (Times{4000}));
  EXPECT_EQ(server_.RequestTimes(), (Times{4000}));
}

TEST_F(WatcherTest, HiddenInTheTrayItStartsAndStopsRunsTheSame) {
  settings_.WriteIni("[Settings]\r\nAdvMode=0\r\nMin=1\r\nConCheck=1\r\n");
  ReportAt(1000, true, kConnectionModem);
  At(4001, [this] {
    EXPECT_FALSE(Main().Visible());
    EXPECT_EQ(Main().TrayIcon1->IconIndex(), 1);
    Report(true, kConnectionLan);
  });
  At(8001, [this] {
    EXPECT_FALSE(Main().Visible());
    ExpectIdleAfterRun();
  });
  RunProgram(10'000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (Times{4000}));
}

}  // namespace
