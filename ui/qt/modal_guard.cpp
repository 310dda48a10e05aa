#include "ui/qt/modal_guard.h"

#include <QApplication>
#include <QEvent>

#include "ui/qt/form_window.h"

namespace ui::qt {
namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

ModalGuard::ModalGuard() { qApp->installEventFilter(this); }

ModalGuard::~ModalGuard() {
  if (qApp) qApp->removeEventFilter(this);
}

bool ModalGuard::eventFilter(QObject* watched, QEvent* event) {
  if (!modal_window_ || !watched->isWidgetType() || !IsUserInput(event->type())) return false;
  QWidget* window = static_cast<QWidget*>(watched)->window();
  // Only the forms' windows are held back: message boxes, menus and the tray icon are not.
  if (window == modal_window_ || !dynamic_cast<FormWindow*>(window)) return false;
  event->ignore();  // a dropped close request must not close the window
  if (event->type() == QEvent::MouseButtonPress) {
    modal_window_->raise();
    modal_window_->activateWindow();
  }
  return true;
}

}  // namespace ui::qt
