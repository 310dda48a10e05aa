#pragma once

#include <QWidget>
#include <memory>

#include "ui/component.h"

namespace ui::qt {

// The widget of one control, kept in step with the model. Each kind of control has a
// small view of its own; MakeControlView picks it.
class ControlView {
 public:
  ControlView(Control& control, QWidget* widget);
  virtual ~ControlView() = default;
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  Control& Model() const { return control_; }
  QWidget* Widget() const { return widget_; }

  // Brings the whole widget in line with the model.
  void ApplyAll();
  // Brings the widget in line with one changed property.
  void Apply(Property what);

 protected:
  virtual void ApplyBounds();
  virtual void ApplyCaption() {}
  virtual void ApplyVisible();
  // No colour of its own: transparent over the parent.
  virtual void ApplyColor();
  virtual void ApplyFont();
  virtual void ApplyChecked() {}
  // A click on the widget becomes the user's click on the control, from the event loop;
  // the widget then shows the state the model chose.
  void PassClicksOn();

 private:
  Control& control_;
  QWidget* widget_;  // owned by its parent widget
};

// The view for a control of the window's client area, its widget made in parent.
std::unique_ptr<ControlView> MakeControlView(Control& control, QWidget* parent);

}  // namespace ui::qt
