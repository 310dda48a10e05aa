// The tray icon: its menu, its pictures, start minimized, minimize to the tray, restore,
// and a desktop without a notification area.
#include <gtest/gtest.h>

#include "platform/connection_state.h"
#include "tests/app/tray_fixture.h"

namespace {

using ui::MouseButton;
using ui::TrayMouseAction;
using ui::sim::EndReason;

TEST_F(TrayTest, TheMenuOpensAtThePointerOnReleaseOfTheRightButtonOnly) {
  At(100, [this] {
    Tray().UserMouse(TrayMouseAction::Press, MouseButton::Right, 1000, 760);
    EXPECT_TRUE(sim_.Menus().empty()) << "pressing opens nothing";
    sim_.ChooseFromNextMenu("");  // dismissed
    Tray().UserMouse(TrayMouseAction::Release, MouseButton::Right, 1000, 760);
    ASSERT_EQ(sim_.Menus().size(), 1u);
    EXPECT_EQ(sim_.Menus()[0].menu, "PopupMenu1");
    EXPECT_EQ(sim_.Menus()[0].x, 1000);
    EXPECT_EQ(sim_.Menus()[0].y, 760);
    ASSERT_FALSE(sim_.Fronted().empty());
    EXPECT_EQ(sim_.Fronted().back().form, "Form1") << "the active window comes to the front";
    EXPECT_EQ(sim_.Fronted().back().at_ms, 100u);
  });
  // Single clicks, presses and the other buttons' releases do nothing at all.
  At(200, [this] {
    for (MouseButton button : {MouseButton::Left, MouseButton::Middle}) {
      Tray().UserMouse(TrayMouseAction::Press, button, 1000, 760);
      Tray().UserMouse(TrayMouseAction::Release, button, 1000, 760);
    }
    EXPECT_EQ(sim_.Menus().size(), 1u);
    EXPECT_TRUE(Main().Button1->Enabled());
  });
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_TRUE(Tray().hint.empty()) << "no tooltip";
}

TEST_F(TrayTest, WithTheAboutWindowOpenTheMenuBringsItToTheFront) {
  At(100, [this] { Main().Button5->UserClick(); });
  At(200, [this] {
    sim_.ChooseFromNextMenu("");
    RightClick(1, 2);
    ASSERT_FALSE(sim_.Fronted().empty());
    EXPECT_EQ(sim_.Fronted().back().form, "Form2");
  });
  RunProgram(1000, EndReason::TimeUp);
}

TEST_F(TrayTest, MenuStartAndStopRunTheirHandlersAndDoNothingOutOfTurn) {
  At(100, [this] {
    sim_.ChooseFromNextMenu("Stop1");  // nothing to stop
    RightClick(5, 5);
    EXPECT_EQ(StatusTexts(), std::vector<std::string>{});
    EXPECT_TRUE(Main().Button1->Enabled());
    sim_.ChooseFromNextMenu("Start1", 300);
    RightClick(5, 5);  // the run starts as the menu closes and lives inside this event
  });
  At(1000, [this] {
    ExpectRunning();
    sim_.ChooseFromNextMenu("Start1");  // a run is going on: no second one
    RightClick(5, 5);
    EXPECT_EQ(server_.requests.size(), 1u);
    sim_.ChooseFromNextMenu("Stop1");
    RightClick(5, 5);
  });
  At(2000, [this] { ExpectIdleAfterRun(); });
  RunProgram(3000, EndReason::TimeUp);
  EXPECT_EQ(server_.RequestTimes(), (std::vector<std::uint64_t>{400}));
}

TEST_F(TrayTest, MenuExitEndsAtOnceFromInsideARunWhileHidden) {
  StoreStartMinimized();
  At(100, [this] { Main().Button1Click(nullptr); });
  At(5000, [this] {
    EXPECT_FALSE(Main().Visible());
    sim_.ChooseFromNextMenu("Exit1");
    RightClick(5, 5);
    ADD_FAILURE() << "nothing runs after Exit";
  });
  const auto result = RunProgram(10'000, EndReason::Exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(sim_.Now(), 5000u);
}

// While the menu is open the run stands still: no transfer falls due, however long.
TEST_F(TrayTest, AnOpenMenuHoldsTheRunWhereItStands) {
  At(100, [this] {
    Main().RadioButton4->UserClick();  // every 30 s
    Main().Button1->UserClick();
  });
  At(1000, [this] {
    sim_.ChooseFromNextMenu("", 65'000);  // open for 65 s, then dismissed
    RightClick(5, 5);
  });
  At(67'000, [this] { ExpectRunning(); });
  RunProgram(100'000, EndReason::TimeUp);
  // Two transfers would have fallen due while the menu was open; the wait then goes on
  // from where it stood and ends at once.
  EXPECT_EQ(server_.RequestTimes(), (std::vector<std::uint64_t>{100, 66'000, 96'000}));
}

enum class Starter { Button, TrayMenu, Watcher };

class TrayPictureTest : public TrayTest, public ::testing::WithParamInterface<Starter> {};

TEST_P(TrayPictureTest, ShowsTheRunningPictureForTheWholeRun) {
  server_.default_reply.duration_ms = 2000;
  if (GetParam() == Starter::Watcher) {
    settings_.WriteIni("[Settings]\r\nAdvMode=0\r\nMin=0\r\nConCheck=1\r\n");
    services_.connection_state = [](std::uint32_t& flags) {
      flags = platform::kConnectionModem;
      return true;
    };
  }
  At(100, [this] {
    if (GetParam() == Starter::Button) Main().Button1->UserClick();
    if (GetParam() == Starter::TrayMenu) {
      sim_.ChooseFromNextMenu("Start1");
      RightClick(5, 5);
    }
  });
  At(4001, [this] { EXPECT_EQ(Tray().IconIndex(), 1) << "during the first transfer"; });
  At(10'000, [this] { Main().Button2->UserClick(); });
  RunProgram(20'000, EndReason::TimeUp);
  ASSERT_FALSE(server_.requests.empty());
  const std::uint64_t started = server_.requests[0].at_ms;
  // The watcher's next tick comes after the run and may start another: look at the first.
  ASSERT_GE(sim_.TrayPictures().size(), 2u);
  EXPECT_EQ(sim_.TrayPictures()[0].index, 1);
  EXPECT_EQ(sim_.TrayPictures()[0].at_ms, started);
  EXPECT_EQ(sim_.TrayPictures()[1].index, 0);
  EXPECT_EQ(sim_.TrayPictures()[1].at_ms, 10'000u) << "back to idle as the run ends";
}

INSTANTIATE_TEST_SUITE_P(EachStarter, TrayPictureTest,
                         ::testing::Values(Starter::Button, Starter::TrayMenu, Starter::Watcher),
                         [](const auto& info) {
                           switch (info.param) {
                             case Starter::Button:
                               return std::string("Button");
                             case Starter::TrayMenu:
                               return std::string("TrayMenu");
                             case Starter::Watcher:
                               return std::string("Watcher");
                           }
                           return std::string();
                         });

class StartMinimizedTest : public TrayTest, public ::testing::WithParamInterface<MouseButton> {};

// Shown at first, hidden at the first tick of Timer1 (which never ticks again), and
// back in front with its taskbar button on a double click of any button.
TEST_P(StartMinimizedTest, HidesOnTheFirstTickAndADoubleClickBringsItBack) {
  StoreStartMinimized();
  At(49, [this] { EXPECT_TRUE(Main().Visible()) << "shown for a moment"; });
  At(51, [this] {
    EXPECT_FALSE(Main().Visible());
    EXPECT_FALSE(Main().Timer1->Enabled());
    DoubleClick(GetParam());
    ExpectShownInPlace();
    ASSERT_FALSE(sim_.Fronted().empty());
    EXPECT_EQ(sim_.Fronted().back().at_ms, 51u);
  });
  At(5000, [this] { ExpectShownInPlace(); });  // no second tick hides it again
  RunProgram(6000, EndReason::TimeUp);
}

INSTANTIATE_TEST_SUITE_P(EachButton, StartMinimizedTest,
                         ::testing::Values(MouseButton::Left, MouseButton::Right,
                                           MouseButton::Middle),
                         [](const auto& info) {
                           switch (info.param) {
                             case MouseButton::Left:
                               return std::string("Left");
                             case MouseButton::Right:
                               return std::string("Right");
                             case MouseButton::Middle:
                               return std::string("Middle");
                           }
                           return std::string();
                         });

// Timer1 ticks once only: "Start minimized" ticked afterwards hides nothing until the
// next start; it is saved all the same.
TEST_F(TrayTest, StartMinimizedTickedAfterTheFirstTickHidesNothing) {
  At(1000, [this] {
    EXPECT_FALSE(Main().Timer1->Enabled());
    Main().CheckBox1->UserClick();  // advanced mode shows the box
    Main().CheckBox4->UserClick();
  });
  At(10'000, [this] { EXPECT_TRUE(Main().Visible()); });
  RunProgram(11'000, EndReason::TimeUp);
  EXPECT_TRUE(Main().Visible());
  EXPECT_EQ(settings_.ReadIni(), "[Settings]\r\nAdvMode=1\r\nMin=1\r\nConCheck=0\r\n");
}

// A notification area that only reports activations restores on one.
TEST_F(TrayTest, AnActivationRestoresAStartMinimizedWindow) {
  StoreStartMinimized();
  At(100, [this] {
    EXPECT_FALSE(Main().Visible());
    Tray().UserActivate();
    ExpectShownInPlace();
  });
  RunProgram(1000, EndReason::TimeUp);
}

TEST_F(TrayTest, MinimizingLeavesOnlyTheIconAndADoubleClickRestoresInPlace) {
  int restores = 0;
  At(100, [this, &restores] {
    Tray().OnRestore = [this, &restores](ui::Object* sender) {
      ++restores;
      EXPECT_FALSE(Main().Minimized()) << "restored before the handler runs";
      EXPECT_TRUE(Main().InTaskbar());
      Main().TrayIcon1Restore(sender);
    };
    Main().UserMinimize();
    EXPECT_TRUE(Main().Minimized());
    EXPECT_FALSE(Main().InTaskbar()) << "no taskbar button while minimized to the tray";
    EXPECT_TRUE(Main().Visible());
  });
  At(200, [this, &restores] {
    DoubleClick(MouseButton::Left);
    ExpectShownInPlace();
    EXPECT_EQ(restores, 1);
  });
  RunProgram(1000, EndReason::TimeUp);
}

TEST_F(TrayTest, WithoutAVisibleIconMinimizingKeepsTheTaskbarButton) {
  At(100, [this] {
    Tray().visible = false;
    Main().UserMinimize();
    EXPECT_TRUE(Main().Minimized());
    EXPECT_TRUE(Main().InTaskbar());
  });
  RunProgram(1000, EndReason::TimeUp);
}

// A program started at logon may be up before the panel: it waits, sleeping, for up to
// 20 s with nothing on screen, and then fails with the loader's message.
TEST_F(TrayTest, WithoutANotificationAreaStartUpFailsAfterTwentySeconds) {
  sim_.SetNotificationArea(false);
  sim_.AnswerNextBox();
  const auto result = RunProgram(60'000, EndReason::Returned);
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_EQ(sim_.Boxes().size(), 1u);
  EXPECT_EQ(sim_.Boxes()[0].at_ms, 20'000u);
  EXPECT_EQ(sim_.Boxes()[0].request.text,
            "Fehler beim Lesen von TrayIcon1.Visible: Cannot Create System Shell Notification "
            "Icon.");
  EXPECT_EQ(sim_.Boxes()[0].request.caption, "Vesmo 2.0");
  EXPECT_EQ(sim_.Boxes()[0].request.icon, ui::MessageIcon::Error);
  EXPECT_TRUE(sim_.Fronted().empty()) << "no window was shown";
  EXPECT_FALSE(settings_.IniExists()) << "the settings were neither made nor overwritten";
  EXPECT_EQ(Form1, nullptr);
}

TEST_F(TrayTest, AStoredSettingsFileIsLeftAloneWhenStartUpFails) {
  settings_.WriteIni("[Settings]\r\nAdvMode=1\r\nMin=1\r\nConCheck=1\r\n");
  sim_.SetNotificationArea(false);
  sim_.AnswerNextBox();
  RunProgram(60'000, EndReason::Returned);
  EXPECT_EQ(settings_.ReadIni(), "[Settings]\r\nAdvMode=1\r\nMin=1\r\nConCheck=1\r\n");
}

// A logout or a session manager's signal during that wait ends the program before its
// window has loaded the settings: its unchecked boxes must not be saved over them.
TEST_F(TrayTest, AnEndRequestedDuringTheWaitLeavesTheSettingsFileAsItWas) {
  const std::string stored = "[Settings]\r\nAdvMode=1\r\nMin=1\r\nConCheck=1\r\n";
  settings_.WriteIni(stored);
  sim_.SetNotificationArea(false);
  At(3000, [this] { sim_.SystemAsksToEnd(); });
  const auto result = RunProgram(60'000, EndReason::Exited);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(settings_.ReadIni(), stored);
  EXPECT_TRUE(sim_.Boxes().empty());
}

TEST_F(TrayTest, ANotificationAreaComingUpLateGetsTheIconWithoutAnError) {
  sim_.SetNotificationArea(false);
  At(5000, [this] { sim_.SetNotificationArea(true); });
  At(5001, [this] {
    EXPECT_TRUE(Main().Visible());
    EXPECT_TRUE(Main().Timer1->Enabled()) << "Timer1 counts from the window's building";
  });
  RunProgram(10'000, EndReason::TimeUp);
  EXPECT_TRUE(sim_.Boxes().empty());
  ASSERT_FALSE(sim_.Fronted().empty());
  EXPECT_EQ(sim_.Fronted().front().at_ms, 5000u);
}

}  // namespace
