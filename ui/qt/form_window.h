#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <functional>

namespace ui::qt {

// A form's top-level window. Closing it only asks the model (which may keep it open);
// Esc does nothing, as in any plain window.
class FormWindow : public QWidget {
 public:
  FormWindow(std::function<void()> on_close_request, std::function<void()> on_minimized);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::function<void()> on_close_request_;
  std::function<void()> on_minimized_;
};

// A push button that Enter and Return press while it has the focus.
class FormButton : public QPushButton {
 public:
  explicit FormButton(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Check and radio buttons whose checked state only the model changes: a click is passed
// on to the model, and the widget shows whatever the model then says.
class FormCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void nextCheckState() override {}
};

class FormRadioButton : public QRadioButton {
 public:
  explicit FormRadioButton(QWidget* parent);

 protected:
  void nextCheckState() override {}
};

}  // namespace ui::qt
