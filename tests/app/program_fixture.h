#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "about/unit2.h"
#include "app/startup.h"
#include "app/unit1.h"
#include "tests/app/fake_http_client.h"
#include "tests/app/settings_dir.h"
#include "ui/application.h"
#include "ui/sim/sim_backend.h"

// The whole program on the simulation: fake web server, a private settings directory,
// and a timeline of what the user does.
class ProgramTest : public ::testing::Test {
 protected:
  explicit ProgramTest(std::uint32_t start_tick = 0) : sim_(start_tick), app_(sim_) {
    StopRequested = false;
    TransferInterval = 0;
    services_.make_http_client = [this](net::EventPump& pump) {
      return std::make_unique<FakeHttpClient>(pump, sim_, server_);
    };
    module_directory_ = settings_.Path();
    services_.settings_directory = [this] { return module_directory_; };
    // The test's own folder is ready as it is.
    services_.prepare_settings_directory = [](const std::string&) { return true; };
    services_.open_address = [this](const std::string& address) {
      opened_addresses_.push_back(address);
    };
    // Offline unless a test says otherwise.
    services_.connection_state = [](std::uint32_t& flags) {
      flags = 0;
      return false;
    };
  }

  // Runs the program until until_ms and checks that it ended the way the test expects
  // and that every action scheduled with At() ran.
  ui::sim::RunResult RunProgram(std::uint64_t until_ms, ui::sim::EndReason expected) {
    const auto result = sim_.Run([this] { return VesmoMain(app_, services_); }, until_ms);
    EXPECT_EQ(result.reason, expected)
        << "the program ended at " << sim_.Now() << " ms: " << result.detail;
    ExpectEveryActionRan();
    return result;
  }

  // A check that never ran is a failed check.
  void ExpectEveryActionRan() {
    for (const std::uint64_t at_ms : sim_.TakeActionsNotRun()) {
      ADD_FAILURE() << "the action scheduled at " << at_ms << " ms never ran";
    }
  }

  void TearDown() override { ExpectEveryActionRan(); }

  // Schedules a user action or a check at a virtual time.
  void At(std::uint64_t at_ms, std::function<void()> action) { sim_.At(at_ms, std::move(action)); }

  TForm1& Main() { return *Form1; }
  TForm2& About() { return *Form2; }

  // The status line's captions set from from_ms on, in order.
  std::vector<std::string> StatusTexts(std::uint64_t from_ms = 0) const {
    std::vector<std::string> texts;
    for (const auto& change : sim_.Captions()) {
      if (change.control == "Label3" && change.at_ms >= from_ms) texts.push_back(change.caption);
    }
    return texts;
  }

  // The controls as a run leaves them behind.
  void ExpectIdleAfterRun() {
    ExpectRunControls(false, "Connection terminated");
    EXPECT_FALSE(StopRequested);
  }

  void ExpectRunning(const std::string& status = "Simulating active connection..") {
    ExpectRunControls(true, status);
  }

  // Start and the radio buttons are enabled exactly when no run is going on, Stop the
  // other way round; the tray shows the running picture during a run.
  void ExpectRunControls(bool running, const std::string& status) {
    TForm1& f = Main();
    EXPECT_EQ(f.Label3->Caption(), status);
    EXPECT_TRUE(f.Label3->Visible());
    EXPECT_EQ(f.Button1->Enabled(), !running);
    EXPECT_EQ(f.Button2->Enabled(), running);
    for (auto* radio : {f.RadioButton1, f.RadioButton2, f.RadioButton3, f.RadioButton4}) {
      EXPECT_EQ(radio->Enabled(), !running) << radio->Name();
    }
    EXPECT_EQ(f.TrayIcon1->IconIndex(), running ? 1 : 0);
  }

  ui::sim::SimBackend sim_;
  ui::Application app_;
  FakeServer server_;
  SettingsDir settings_;
  std::string module_directory_;
  Services services_;
  std::vector<std::string> opened_addresses_;
};
