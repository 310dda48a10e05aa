#pragma once

#include <QWidget>
#include <memory>

#include "ui/component.h"
#include "ui/control_view_base.h"

namespace ui::qt {

// The widget of one control, kept in step with the model. Each kind of control has a
// small view of its own; MakeControlView picks it.
class ControlView : public ControlViewBase {
 public:
  ControlView(Control& control, QWidget* widget);
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  Control& Model() const { return control_; }
  QWidget* Widget() const { return widget_; }
  void TakeFocus() override;

 protected:
  void ApplyBounds() override;
  void ApplyVisible() override;
  void ApplyEnabled() override;
  // No colour of its own: transparent over the parent.
  void ApplyColor() override;
  void ApplyFont() override;
  // A click on the widget becomes the user's click on the control, from the event loop;
  // the widget then shows the state the model chose.
  void PassClicksOn();
  // A control the keyboard reaches: it can hold the focus the model gives it.
  void TakesKeyboardFocus();

 private:
  Control& control_;
  QWidget* widget_;  // owned by its parent widget
};

// The view for a control of the window's client area, its widget made in parent.
std::unique_ptr<ControlView> MakeControlView(Control& control, QWidget* parent);

}  // namespace ui::qt
