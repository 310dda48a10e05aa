#pragma once

#include "tests/app/program_fixture.h"

// The program with a hand on its tray icon.
class TrayTest : public ProgramTest {
 protected:
  ui::TrayIcon& Tray() { return *Main().TrayIcon1; }

  void DoubleClick(ui::MouseButton button) {
    // As a desktop reports it: press, release, double click, release. Each release of
    // the right button opens the menu too; the user closes it.
    if (button == ui::MouseButton::Right) {
      sim_.ChooseFromNextMenu("");
      sim_.ChooseFromNextMenu("");
    }
    Tray().UserMouse(ui::TrayMouseAction::Press, button, 900, 750);
    Tray().UserMouse(ui::TrayMouseAction::Release, button, 900, 750);
    Tray().UserMouse(ui::TrayMouseAction::DoubleClick, button, 900, 750);
    Tray().UserMouse(ui::TrayMouseAction::Release, button, 900, 750);
  }

  void RightClick(int x, int y) {
    Tray().UserMouse(ui::TrayMouseAction::Press, ui::MouseButton::Right, x, y);
    Tray().UserMouse(ui::TrayMouseAction::Release, ui::MouseButton::Right, x, y);
  }

  // The main window on screen at its designed place, with its taskbar button.
  void ExpectShownInPlace() {
    EXPECT_TRUE(Main().Visible());
    EXPECT_FALSE(Main().Minimized());
    EXPECT_TRUE(Main().InTaskbar());
    EXPECT_EQ(Main().Left(), 340);
    EXPECT_EQ(Main().Top(), 163);
  }

  void StoreStartMinimized() {
    settings_.WriteIni("[Settings]\r\nAdvMode=0\r\nMin=1\r\nConCheck=0\r\n");
  }
};
