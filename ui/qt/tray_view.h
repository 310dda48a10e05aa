#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <cstdint>

#include "ui/controls.h"
#include "ui/tray_icon.h"
#include "ui/tray_view_base.h"

namespace ui::qt {

// The notification-area icon of a TrayIcon. It draws the picture and passes the pointer
// on to the model, which decides what a click does.
//
// Two kinds of notification area exist. On an X tray the icon is a small window of its
// own: its mouse events are taken before Qt's handling (which opens the menu on a press
// and knows only left double clicks) and reported as they are. A host of the D-Bus item
// protocol reports only activations, which restore, and shows the exported menu itself.
// Qt re-adds the icon by itself when the notification area comes back.
class TrayView : public QObject, public TrayViewBase {
 public:
  explicit TrayView(TrayIcon& tray);
  ~TrayView() override;

  void ShowPicture() override;
  const TrayIcon& Model() const { return tray_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ExportMenu();

  TrayIcon& tray_;
  QMenu exported_menu_;
  QSystemTrayIcon icon_;
};

// Shows menu at x, y on the screen until it closes; returns the item chosen, if any.
MenuItem* ExecPopupMenu(PopupMenu& menu, int x, int y);

}  // namespace ui::qt
