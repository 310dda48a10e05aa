#pragma once

#include <QApplication>
#include <QPointer>

namespace ui::qt {

// Runs action from the event loop rather than inside a widget's own input handling: a
// handler may pump messages or open a modal window, which must not happen in the middle
// of a mouse or key event. Nothing runs once guard is gone.
template <class Action>
void Queue(QObject* guard, Action action) {
  QPointer<QObject> alive(guard);
  QMetaObject::invokeMethod(
      qApp,
      [alive, action] {
        if (alive) action();
      },
      Qt::QueuedConnection);
}

}  // namespace ui::qt
