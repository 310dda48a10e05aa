#pragma once

#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "ui/controls.h"
#include "ui/form.h"
#include "ui/qt/control_view.h"
#include "ui/qt/form_window.h"
#include "ui/qt/keys.h"
#include "ui/qt/tray_view.h"
#include "ui/tray_icon.h"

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
  // The realisation, as every backend does it.
  void Build();
  void TakeDown();
  void BuildChildren(Control& parent, ControlView& parent_view);
  // The control and those of its children that take their font from it.
  void ApplyFontToTree(Control& control);
  // The focus goes to the model's focused control while it is showing and enabled, else
  // to the window.
  void ShowFocus();

  // What is Qt's own.
  std::unique_ptr<ControlView> MakeWindowView();
  std::unique_ptr<ControlView> MakeControlView(Control& control, ControlView& parent);
  std::unique_ptr<TrayView> MakeTrayView(TrayIcon& tray);
  // A fresh interval from now.
  void StartTimer(Timer& timer);
  void StopTimer(Timer& timer);
  void FocusOn(ControlView& target);

  Form& form_;
  std::map<const Component*, std::unique_ptr<ControlView>> views_;  // the form's own too
  std::vector<Timer*> timers_;
  std::map<const Component*, std::unique_ptr<TrayView>> trays_;

  std::unique_ptr<FormWindow> window_;
  std::unique_ptr<KeyRouter> key_router_;
  std::map<const Timer*, std::unique_ptr<QTimer>> qtimers_;
};

}  // namespace ui::qt
