#pragma once

#include <QAccessible>

class QWidget;

namespace ui::qt {

// What a screen reader is told a widget is, where Qt cannot tell from the widget's class:
// a plain window is a frame or a dialog, a plain frame a panel or a separator.
void SetAccessibleRole(QWidget* widget, QAccessible::Role role);

// Makes the accessibility bus ask SetAccessibleRole's choice first; once per program.
void InstallAccessibleRoles();

}  // namespace ui::qt
