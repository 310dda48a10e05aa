#pragma once

#include <cstdint>
#include <string>

#include "ui/component.h"
#include "ui/types.h"

namespace ui {

class ImageList;
class PopupMenu;

enum class MouseButton { Left, Right, Middle };
enum class TrayMouseAction { Press, Release, DoubleClick };

// The notification-area icon. It keeps the rules a desktop's tray gives the program:
// which clicks restore the program or open the menu, and that minimizing the main window
// leaves only the icon. A backend only draws the icon and reports the pointer.
class TrayIcon : public Component {
 public:
  // How long building the window waits for a notification area to appear: a program
  // started at logon is often up before the panel that holds the icons.
  static constexpr std::uint32_t kNotificationAreaWait_ms = 20000;

  TrayIcon(Form& owner, std::string name);
  ~TrayIcon() override;

  bool visible = true;           // in the notification area from the window's building on
  bool hide_on_minimize = true;  // minimizing leaves only the icon
  std::string hint;              // the tooltip; empty for none
  PopupMenu* popup_menu = nullptr;
  ImageList* icons = nullptr;
  NotifyEvent OnRestore;

  int IconIndex() const { return icon_index_; }
  // Shows another picture of icons at once.
  void SetIconIndex(int index);
  // The resource name of the picture of icons at IconIndex(), or nullptr when there is
  // none there; a backend then leaves the picture it shows as it is.
  const std::string* Picture() const;
  bool WorksWhileHidden() const override { return true; }

  // A button of the pointer did something over the icon; x, y: the pointer on the screen.
  // A double click of any button restores the program, releasing the right button opens
  // the menu there; anything else does nothing.
  void UserMouse(TrayMouseAction action, MouseButton button, int x, int y);
  // The user activated the icon on a notification area that reports activations instead
  // of clicks (the hosts of the D-Bus item protocol never report a double click): that
  // restores, or a window hidden there could never come back.
  void UserActivate();

  // Brings the program back: the main window restored at its place if minimized, its
  // taskbar button shown and the program in front, then OnRestore.
  void Restore();
  // Opens the menu at x, y after bringing the program's active window to the front; a
  // run waits while the menu is open, and the chosen item runs once it has closed.
  void OpenMenu(int x, int y);

  // The main window has been minimized: while the icon is shown, the program leaves the
  // taskbar.
  void ApplicationMinimized();
  // Called as the window is built, before its create handler: waits, sleeping, for a
  // notification area when there is none yet, and throws when none came in time.
  void WaitForNotificationArea();
  // Why the icon could not be put in the notification area, as the window loader words a
  // property that could not be set.
  std::string RefusedMessage() const;

 private:
  int icon_index_ = 0;
};

}  // namespace ui
