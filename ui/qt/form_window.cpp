#include "ui/qt/form_window.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace ui::qt {

FormWindow::FormWindow(std::function<void()> on_close_request,
                       std::function<void()> on_minimized)
    : on_close_request_(std::move(on_close_request)), on_minimized_(std::move(on_minimized)) {}

void FormWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (on_close_request_) on_close_request_();
}

void FormWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && on_minimized_) {
    on_minimized_();
  }
}

FormButton::FormButton(QWidget* parent) : QPushButton(parent) {
  // No default-button frame: the window is no dialog, and the frame would eat into the
  // small buttons.
  setAutoDefault(false);
}

void FormButton::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

FormRadioButton::FormRadioButton(QWidget* parent) : QRadioButton(parent) {
  // The model keeps one button of a group checked.
  setAutoExclusive(false);
}

}  // namespace ui::qt
