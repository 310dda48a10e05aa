#pragma once

#include <QObject>
#include <QWidget>

#include "ui/form.h"

namespace ui::qt {

// Takes the keys the model handles (Tab, Shift+Tab, the arrows, Space, Enter) away from
// the widgets it watches (their own focus moves, arrow handling and presses) and hands a
// press to the form. Holding Space or Enter presses once.
class KeyRouter : public QObject {
 public:
  KeyRouter(Form& form, QWidget* window) : form_(form), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Form& form_;
  QWidget* window_;
};

}  // namespace ui::qt
