#include "ui/qt/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace ui::qt {
namespace {

constexpr char kRoleProperty[] = "vesmoAccessibleRole";

// The caption as it reads on screen: "&x" shows an underlined x, "&&" an ampersand.
QString WithoutMnemonics(const QString& caption) {
  QString shown;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

// A button as Qt describes one (its kind, caption and state), whose actions go to the
// model through AccessibleInput. Every action is offered only while the button is
// enabled; whether one does anything is the model's to say, as for a click.
class ModelButtonAccessible : public QAccessibleWidget {
 public:
  explicit ModelButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button) {}

  QAccessible::Role role() const override {
    const QAbstractButton& button = Button();
    if (!button.isCheckable()) return QAccessible::Button;
    return button.autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
  }

  QString text(QAccessible::Text what) const override {
    if (what == QAccessible::Name && widget()->accessibleName().isEmpty()) {
      return WithoutMnemonics(Button().text());
    }
    return QAccessibleWidget::text(what);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    const QAbstractButton& button = Button();
    state.checkable = button.isCheckable();
    state.checked = button.isChecked();
    state.pressed = button.isDown();
    return state;
  }

  QStringList actionNames() const override {
    if (!widget()->isEnabled()) return {};
    // The click first, then the focus where the widget takes it.
    return QStringList{Button().isCheckable() ? toggleAction() : pressAction()} +
           QAccessibleWidget::actionNames();
  }

  void doAction(const QString& action) override {
    auto* input = dynamic_cast<AccessibleInput*>(widget());
    if (!input) return;
    if (action == pressAction() || action == toggleAction()) {
      input->AccessibleClick();
    } else if (action == setFocusAction()) {
      input->AccessibleFocus();
    }
  }

 private:
  const QAbstractButton& Button() const { return *static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* InterfaceOfOurs(const QString& /*class_name*/, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (auto* button = qobject_cast<QAbstractButton*>(widget);
      button && dynamic_cast<AccessibleInput*>(widget)) {
    return new ModelButtonAccessible(button);
  }
  const QVariant role = object->property(kRoleProperty);
  if (!role.isValid()) return nullptr;  // Qt's own interface for the widget's class
  return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void SetAccessibleRole(QWidget* widget, QAccessible::Role role) {
  widget->setProperty(kRoleProperty, static_cast<int>(role));
}

void InstallAccessibleRoles() {
  // Qt forgets its factories with the application object, and adds a factory it has once.
  QAccessible::installFactory(&InterfaceOfOurs);
}

}  // namespace ui::qt
