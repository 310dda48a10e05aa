#pragma once

#include "ui/controls.h"
#include "ui/tray_icon.h"
#include "ui/tray_view_base.h"
#include "ui/win32/windows_api.h"

namespace ui::win32 {

// The notification-area icon of a TrayIcon: it draws the picture and passes the pointer
// on to the model, which decides what a click does. A hidden window of its own takes the
// icon's notifications; when the shell's taskbar is made again (after a crash of the
// shell), the icon is put back.
class TrayView : public TrayViewBase {
 public:
  explicit TrayView(TrayIcon& tray);  // throws std::runtime_error when the icon is refused
  ~TrayView() override;
  TrayView(const TrayView&) = delete;
  TrayView& operator=(const TrayView&) = delete;

  void ShowPicture() override;
  HWND Handle() const { return hwnd_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void OnNotification(LPARAM mouse_message);
  bool Add();

  TrayIcon& tray_;
  HWND hwnd_ = nullptr;
  bool added_ = false;
};

// Whether a notification area is there to take an icon now.
bool NotificationAreaAvailable();
// Shows menu at x, y on the screen until it closes; returns the item chosen, if any. owner
// is made the foreground window first, so that the menu closes when the user clicks
// elsewhere.
MenuItem* ExecPopupMenu(PopupMenu& menu, int x, int y, HWND owner);

}  // namespace ui::win32
