#pragma once

#include <QWidget>
#include <functional>

namespace ui::qt {

// A form's top-level window. Closing it only asks the model (which may keep it open);
// Esc does nothing, as in any plain window. The focus moves only where the model says.
class FormWindow : public QWidget {
 public:
  FormWindow(std::function<void()> on_close_request, std::function<void()> on_minimized);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Qt's own focus chain (Tab, a focused widget disabled or hidden) is not used.
  bool focusNextPrevChild(bool /*next*/) override { return true; }

 private:
  std::function<void()> on_close_request_;
  std::function<void()> on_minimized_;
};

}  // namespace ui::qt
