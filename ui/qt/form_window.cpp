/*
 * Passes the window system's close and minimize events to two callbacks, either of which may be
 * empty.
 */
#include "ui/qt/form_window.h"

#include <QCloseEvent>

namespace ui::qt {

FormWindow::FormWindow(std::function<void()> on_close_request, std::function<void()> on_minimized)
    : on_close_request_(std::move(on_close_request)), on_minimized_(std::move(on_minimized)) {}

void FormWindow::closeEvent(QCloseEvent* event) {
  // An ignored close event leaves the window open; hiding it is up to the callback.
  event->ignore();
  if (on_close_request_) on_close_request_();
}

void FormWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && on_minimized_) {
    on_minimized_();
  }
}

}  // namespace ui::qt
