/*
 * Joins a TrayIcon of the model to a QSystemTrayIcon, and runs popup menus. Input arrives two
 * ways: mouse events of the X tray's window, caught by a filter on the whole application, and
 * activations and menu actions signalled by Qt. Both are queued with the view as guard, so a call
 * still waiting when the view goes is dropped. ExecPopupMenu instead blocks and leaves acting on
 * the choice to its caller.
 */
#include "ui/qt/tray_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <optional>

#include "ui/qt/images.h"
#include "ui/qt/queue.h"

namespace ui::qt {
namespace {

// The window Qt's X tray support docks into the notification area.
bool IsXTrayWindow(QObject* object) { return object->inherits("QSystemTrayIconSys"); }

std::optional<MouseButton> ButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return std::nullopt;
  }
}

}  // namespace

TrayView::TrayView(TrayIcon& tray) : tray_(tray) {
  // The menu, hint and picture are set before show(), so the icon appears complete.
  ExportMenu();
  icon_.setToolTip(QString::fromStdString(tray_.hint));
  ShowPicture();
  // Only activations reach here: the X tray's clicks are taken by the event filter.
  QObject::connect(&icon_, &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason != QSystemTrayIcon::Trigger) return;
                     TrayIcon* tray = &tray_;
                     Queue(this, [tray] { tray->UserActivate(); });
                   });
  qApp->installEventFilter(this);
  if (tray_.visible) icon_.show();
}

TrayView::~TrayView() {
  if (qApp) qApp->removeEventFilter(this);
  icon_.hide();  // out of the notification area at once
}

void TrayView::ShowPicture() {
  if (const std::string* picture = tray_.Picture()) icon_.setIcon(PictureIcon(*picture));
}

// The menu as the D-Bus item protocol's hosts show it themselves; an item's handler runs
// from the event loop once the host's menu has closed.
void TrayView::ExportMenu() {
  if (!tray_.popup_menu) return;
  for (MenuItem* item : tray_.popup_menu->items) {
    if (item->IsSeparator()) {
      exported_menu_.addSeparator();
      continue;
    }
    QAction* action = exported_menu_.addAction(QString::fromStdString(item->caption));
    // The item is captured by pointer and the guard covers only the view, so the items must
    // outlive the view.
    QObject::connect(action, &QAction::triggered, this,
                     [this, item] { Queue(this, [item] { item->UserClick(); }); });
  }
  // The icon does not own the menu; exported_menu_ is declared before icon_ and so is destroyed
  // after it.
  if (!exported_menu_.isEmpty()) icon_.setContextMenu(&exported_menu_);
}

bool TrayView::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick && type != QEvent::ContextMenu) {
    return false;
  }
  if (!IsXTrayWindow(watched)) return false;
  // Swallowed unreported: the right button's press and release are passed on by themselves.
  if (type == QEvent::ContextMenu) return true;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const std::optional<MouseButton> button = ButtonOf(mouse->button());
  if (!button) return true;
  // Qt sends the second press of a double click as MouseButtonDblClick, so the model gets Press,
  // Release, DoubleClick, Release.
  const TrayMouseAction action = type == QEvent::MouseButtonPress ? TrayMouseAction::Press
                                 : type == QEvent::MouseButtonRelease
                                     ? TrayMouseAction::Release
                                     : TrayMouseAction::DoubleClick;
  const QPoint at = mouse->globalPosition().toPoint();
  TrayIcon* tray = &tray_;
  Queue(this, [tray, action, button, at] { tray->UserMouse(action, *button, at.x(), at.y()); });
  return true;
}

MenuItem* ExecPopupMenu(PopupMenu& menu, int x, int y) {
  QMenu shown;
  for (MenuItem* item : menu.items) {
    if (item->IsSeparator()) {
      shown.addSeparator();
    } else {
      shown.addAction(QString::fromStdString(item->caption))
          ->setData(QVariant::fromValue(static_cast<void*>(item)));
    }
  }
  // exec runs its own event loop, so the items must still exist when it returns; closing without a
  // choice gives null.
  QAction* chosen = shown.exec(QPoint(x, y));
  return chosen ? static_cast<MenuItem*>(chosen->data().value<void*>()) : nullptr;
}

}  // namespace ui::qt
