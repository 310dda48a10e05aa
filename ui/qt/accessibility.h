#pragma once

#include <QAccessible>

class QWidget;

namespace ui::qt {

// What a screen reader is told a widget is, where Qt cannot tell from the widget's class:
// a plain window is a frame or a dialog, a plain frame a panel or a separator.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

// A button widget that takes a screen reader's actions as the user's own input, for the
// model to judge as it judges a click or a key: the widget itself changes nothing (Qt's
// own "Toggle" would flip the box behind the model's back, its "SetFocus" move the focus
// away from the control the model presses on Space).
class AccessibleInput {
 public:
  // "Press" and "Toggle": the user's click.
  virtual void AccessibleClick() = 0;
  // "SetFocus", also what the bus's request for the focus does: the user asks for the
  // keyboard focus on the control.
  virtual void AccessibleFocus() = 0;

 protected:
  ~AccessibleInput() = default;
};

// Makes the accessibility bus ask SetAccessibleRole's choice first, and gives the widgets
// that are AccessibleInput actions of their own; for each application object.
void InstallAccessibleRoles();

}  // namespace ui::qt
