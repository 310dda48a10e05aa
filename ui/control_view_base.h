#pragma once

#include "ui/types.h"

namespace ui {

// What a backend's view of one control does when the model changes: one call per
// property, so that every backend brings its widgets in line in the same order and with
// the same pairings (a label fits itself to its new caption).
class ControlViewBase {
 public:
  virtual ~ControlViewBase() = default;

  // Brings the whole widget in line with the model.
  void ApplyAll();
  // Brings the widget in line with one changed property.
  void Apply(Property what);
  // Puts the keyboard focus on the widget, where the model has it.
  virtual void TakeFocus() = 0;

 protected:
  virtual void ApplyBounds() = 0;
  virtual void ApplyCaption() {}
  virtual void ApplyVisible() = 0;
  virtual void ApplyEnabled() = 0;
  virtual void ApplyChecked() {}
  virtual void ApplyColor() = 0;
  virtual void ApplyFont() = 0;
  // A form minimized or restored, where the view is the form's own window.
  virtual void ApplyWindowState() {}
};

}  // namespace ui
