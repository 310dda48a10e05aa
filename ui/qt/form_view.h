#pragma once

#include <QTimer>
#include <map>
#include <memory>

#include "ui/controls.h"
#include "ui/form.h"
#include "ui/form_view_base.h"
#include "ui/qt/control_view.h"
#include "ui/qt/form_window.h"
#include "ui/qt/keys.h"

namespace ui::qt {

// A realised form on screen: its window, a widget for every control, a Qt timer for every
// running timer and its notification-area icons. Passes the user's input back to the
// model: clicks to the controls, keys, closing and minimizing to the form.
class FormView : public FormViewBase {
 public:
  explicit FormView(Form& form);
  ~FormView() override;

  QWidget* Window() const { return window_.get(); }

 private:
  std::unique_ptr<ControlViewBase> MakeControlView(Control& control,
                                                   ControlViewBase& parent) override;
  std::unique_ptr<TrayViewBase> MakeTrayView(TrayIcon& tray) override;
  void StartTimer(Timer& timer) override;
  void StopTimer(Timer& timer) override;

  std::unique_ptr<FormWindow> window_;
  std::unique_ptr<KeyRouter> key_router_;
  std::map<const Timer*, std::unique_ptr<QTimer>> qt_timers_;  // made as each first starts
};

}  // namespace ui::qt
