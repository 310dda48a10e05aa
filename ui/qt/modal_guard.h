#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace ui::qt {

// While a form is shown modally, the other forms' windows take no input: clicks, keys
// and close requests to them are dropped, and a click brings the modal window to the
// front. Unlike Qt's own application modality this leaves the notification-area icon
// and its menu usable.
class ModalGuard : public QObject {
 public:
  ModalGuard();
  ~ModalGuard() override;

  // The window that alone takes input now, or nullptr for none.
  void SetModalWindow(QWidget* window) { modal_window_ = window; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> modal_window_;
};

}  // namespace ui::qt
