/*
 * Turns model changes into calls on the virtual Apply methods that each backend's view overrides.
 * Apply handles one property, ApplyAll the widget's state as a whole.
 */
#include "ui/control_view_base.h"

namespace ui {

void ControlViewBase::ApplyAll() {
  ApplyColor();
  ApplyFont();
  ApplyCaption();
  // Follows font and caption because a label's size depends on both; visibility comes last, so the
  // widget is brought up to date before it is shown.
  ApplyBounds();
  ApplyChecked();
  ApplyEnabled();
  ApplyVisible();
}

void ControlViewBase::Apply(Property what) {
  switch (what) {
    case Property::Bounds:
      ApplyBounds();
      break;
    case Property::Caption:
      ApplyCaption();
      ApplyBounds();  // a label fits itself to its text
      break;
    case Property::Visible:
      ApplyVisible();
      break;
    case Property::WindowState:
      ApplyWindowState();
      break;
    case Property::Enabled:
      ApplyEnabled();
      break;
    case Property::Checked:
      ApplyChecked();
      break;
    case Property::Color:
      ApplyColor();
      break;
    case Property::Font:
      ApplyFont();
      break;
    case Property::TimerState:
    case Property::IconIndex:
    case Property::ActiveControl:
      break;
  }
}

}  // namespace ui
