#pragma once

#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "ui/controls.h"
#include "ui/form.h"
#include "ui/qt/form_window.h"
#include "ui/qt/tray_view.h"

namespace ui::qt {

// A realised form on screen: its window, a widget for every control, a Qt timer for
// every timer and its notification-area icons. Mirrors the model's changes and passes
// the user's input back to the model.
class FormView {
 public:
  explicit FormView(Form& form);
  ~FormView();
  FormView(const FormView&) = delete;
  FormView& operator=(const FormView&) = delete;

  void Changed(Component& component, Property what);
  QWidget* Window() const { return window_.get(); }

 private:
  void BuildWindow();
  void BuildChildren(Control& parent, QWidget* parent_widget);
  QWidget* MakeWidget(Control& control, QWidget* parent_widget);
  void ConnectInput(Control& control, QWidget* widget);
  void ApplyAll(Control& control);
  void ApplyBounds(Control& control);
  void ApplyCaption(Control& control);
  void ApplyVisible(Control& control);
  void ApplyColor(Control& control);
  void ApplyFont(Control& control);
  // The control and those of its children that take their font from it.
  void ApplyFontToTree(Control& control);
  void ApplyChecked(Control& control);
  void ShowOrHideWindow();
  void ChainTabOrder();
  void FocusFirstTabStop();
  void MakeTimer(Timer& timer);
  void RestartTimer(Timer& timer);
  void MinimizedByUser();
  QWidget* WidgetOf(const Control& control) const;

  Form& form_;
  std::unique_ptr<FormWindow> window_;
  std::map<const Control*, QWidget*> widgets_;
  std::vector<Control*> tab_order_;
  std::map<const Timer*, std::unique_ptr<QTimer>> timers_;
  std::map<const TrayIcon*, std::unique_ptr<TrayView>> trays_;
  int placed_left_ = 0;
  int placed_top_ = 0;
  bool shown_before_ = false;
};

}  // namespace ui::qt
