#pragma once

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "ui/controls.h"
#include "ui/form.h"
#include "ui/qt/control_view.h"
#include "ui/qt/form_window.h"
#include "ui/qt/tray_view.h"

namespace ui::qt {

// A realised form on screen: its window, a view for every control, a Qt timer for every
// timer and its notification-area icons. Mirrors the model's changes and passes the
// user's input back to the model: clicks to the controls, keys to the form.
class FormView {
 public:
  explicit FormView(Form& form);
  ~FormView();
  FormView(const FormView&) = delete;
  FormView& operator=(const FormView&) = delete;

  void Changed(Component& component, Property what);
  QWidget* Window() const { return window_.get(); }

 private:
  class KeyRouter;

  void BuildChildren(Control& parent, QWidget* parent_widget);
  // The control and those of its children that take their font from it.
  void ApplyFontToTree(Control& control);
  // Puts Qt's focus where the model has it; on the window itself while the model's
  // focused control cannot hold it (hidden or disabled).
  void ShowFocus();
  void MakeTimer(Timer& timer);
  void RestartTimer(Timer& timer);

  Form& form_;
  std::unique_ptr<FormWindow> window_;
  std::unique_ptr<KeyRouter> key_router_;
  std::map<const Component*, std::unique_ptr<ControlView>> views_;  // the form's own too
  std::map<const Component*, std::pair<Timer*, std::unique_ptr<QTimer>>> timers_;
  std::map<const Component*, std::unique_ptr<TrayView>> trays_;
};

}  // namespace ui::qt
