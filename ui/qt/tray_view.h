#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <functional>

#include "ui/controls.h"

namespace ui::qt {

// The notification-area icon of a TrayIcon, with its menu. Without a notification area
// the icon exists but is not seen; the program runs on.
class TrayView {
 public:
  // owner_window: the window a double click brings back.
  TrayView(TrayIcon& tray, std::function<QWidget*()> owner_window);
  TrayView(const TrayView&) = delete;
  TrayView& operator=(const TrayView&) = delete;

  void ShowPicture();
  const TrayIcon& Model() const { return tray_; }

 private:
  void BuildMenu();
  void Activated(QSystemTrayIcon::ActivationReason reason);

  TrayIcon& tray_;
  std::function<QWidget*()> owner_window_;
  QMenu menu_;
  QSystemTrayIcon icon_;
};

}  // namespace ui::qt
