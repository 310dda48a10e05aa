// When a window is built on Qt: the application puts off a hidden window that does nothing
// while hidden until it is first shown (or made modal), and then it shows the form as it
// stands, changes made meanwhile included; a window with a timer or a tray icon is built at
// once.
// A screen reader's actions on the controls are the user's input, for the model to judge.
// On Qt's offscreen platform; each case runs in a process of its own.
#include "ui/qt/qt_backend.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace {

class Panel : public ui::Form {
 public:
  Panel(ui::Application& app, const std::string& caption, bool with_timer)
      : ui::Form(app, "Panel") {
    SetCaption(caption);
    SetBounds(10, 10, 200, 100);
    label = Make<ui::Label>(this, "label");
    label->SetBounds(8, 8, 150, 13);
    label->SetCaption("first");
    button = Make<ui::Button>(this, "button");
    button->SetBounds(8, 40, 75, 25);
    button->SetCaption("Press");
    button->OnClick = [this](ui::Object*) { ++clicks; };
    box = Make<ui::CheckBox>(this, "box");
    box->SetBounds(8, 72, 150, 17);
    box->SetCaption("Box");
    box->OnClick = [this](ui::Object*) { ++box_clicks; };
    for (int i = 0; i < 2; ++i) {
      radios[i] = Make<ui::RadioButton>(this, "radio" + std::to_string(i));
      radios[i]->SetBounds(8, 96 + 20 * i, 150, 17);
      radios[i]->SetCaption("Radio " + std::to_string(i));
    }
    radios[0]->SetChecked(true);
    radios[1]->OnClick = [this](ui::Object*) { ++radio_clicks; };
    if (with_timer) Make<ui::Timer>("timer")->SetEnabled(false);
  }
  ui::Label* label;
  ui::Button* button;
  ui::CheckBox* box;
  ui::RadioButton* radios[2];
  int clicks = 0;
  int box_clicks = 0;
  int radio_clicks = 0;  // of the second radio button
};

// The top-level window captioned CAPTION, or nullptr.
QWidget* WindowCaptioned(const std::string& caption) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowTitle() == QString::fromStdString(caption)) return widget;
  }
  return nullptr;
}

void Click(QWidget* widget) {
  const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(centre);
  QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
}

// The widgets of a window's button, check box and second radio button, in that order.
std::vector<QAbstractButton*> InputWidgets(QWidget* window) {
  return {window->findChild<QPushButton*>(), window->findChild<QCheckBox*>(),
          window->findChildren<QRadioButton*>().value(1)};
}

// What a screen reader finds to do with a widget.
QAccessibleActionInterface* ActionsOf(QWidget* widget) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  return accessible ? accessible->actionInterface() : nullptr;
}

// The Qt application goes with the fixture, before the statics it leans on at its end.
int& Argc() {
  static int argc = 1;
  return argc;
}
char** Argv() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static char name[] = "qt_backend_test";
  static char* argv[] = {name, nullptr};
  return argv;
}

class QtBackendTest : public ::testing::Test {
 protected:
  // Serves what is waiting, the model's queued handlers included.
  void Settle() {
    for (int i = 0; i < 5; ++i) app.WaitAndProcess(0);
  }
  ui::qt::QtBackend backend{Argc(), Argv()};
  ui::Application app{backend};
};

TEST_F(QtBackendTest, AHiddenWindowIsBuiltWhenFirstShownWithWhatChangedMeanwhile) {
  app.CreateForm<Panel>("Main", /*with_timer=*/true);
  Panel* later = app.CreateForm<Panel>("Later", /*with_timer=*/false);
  Settle();
  EXPECT_NE(WindowCaptioned("Main"), nullptr) << "a window with a timer is built at once";
  EXPECT_EQ(WindowCaptioned("Later"), nullptr) << "a hidden window is put off";

  later->SetCaption("Later, renamed");
  later->label->SetCaption("changed while put off");
  later->Show();
  Settle();
  QWidget* window = WindowCaptioned("Later, renamed");
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  auto* label = window->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "changed while put off");

  // Built once: hidden and shown again, it is the same window, and it follows changes.
  later->Hide();
  later->label->SetCaption("changed while hidden");
  later->Show();
  Settle();
  EXPECT_EQ(WindowCaptioned("Later, renamed"), window);
  EXPECT_EQ(label->text().toStdString(), "changed while hidden");
  EXPECT_TRUE(window->isVisible());
}

TEST_F(QtBackendTest, AWindowFirstShownModallyHoldsTheOtherWindowsInput) {
  Panel* main = app.CreateForm<Panel>("Main", /*with_timer=*/true);
  Panel* later = app.CreateForm<Panel>("Later", /*with_timer=*/false);
  main->Show();
  Settle();
  auto* main_button = WindowCaptioned("Main")->findChild<QPushButton*>();
  ASSERT_NE(main_button, nullptr);
  // What reaches the button itself; the model would drop the click in any case.
  int presses = 0;
  QObject::connect(main_button, &QPushButton::pressed, [&presses] { ++presses; });

  bool checked = false;
  QTimer::singleShot(0, [&] {
    checked = true;
    QWidget* modal = WindowCaptioned("Later");
    EXPECT_TRUE(modal && modal->isVisible()) << "the modal window is not shown";
    Click(main_button);
    Settle();
    EXPECT_EQ(presses, 0) << "a click on the main window reached it past the modal window";
    EXPECT_EQ(main->clicks, 0);
    later->SetModalResult(ui::ModalResult::Ok);
  });
  later->ShowModal();
  EXPECT_TRUE(checked);

  Click(main_button);
  Settle();
  EXPECT_EQ(presses, 1) << "the main window takes clicks again";
  EXPECT_EQ(main->clicks, 1);
}

TEST_F(QtBackendTest, AScreenReadersActionIsTheUsersClickOrFocusRequest) {
  Panel* main = app.CreateForm<Panel>("Main", /*with_timer=*/true);
  main->Show();
  Settle();
  const std::vector<QAbstractButton*> widgets = InputWidgets(WindowCaptioned("Main"));
  QAbstractButton* box = widgets[1];
  QAbstractButton* radio = widgets[2];
  ASSERT_TRUE(widgets[0] && box && radio);
  for (QAbstractButton* widget : widgets) ASSERT_NE(ActionsOf(widget), nullptr);
  const QString press = QAccessibleActionInterface::pressAction();
  const QString toggle = QAccessibleActionInterface::toggleAction();
  const QString focus = QAccessibleActionInterface::setFocusAction();
  EXPECT_EQ(ActionsOf(widgets[0])->actionNames(), QStringList({press, focus}));
  EXPECT_EQ(ActionsOf(box)->actionNames(), QStringList({toggle, focus}));
  EXPECT_EQ(ActionsOf(radio)->actionNames().value(0), toggle);

  ActionsOf(box)->doAction(toggle);
  EXPECT_FALSE(box->isChecked()) << "the box shows checked before the model has it checked";
  Settle();
  EXPECT_TRUE(main->box->Checked());
  EXPECT_EQ(main->box_clicks, 1);
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(main->ActiveControl(), main->box) << "a click on the box focuses it";
  ActionsOf(box)->doAction(toggle);
  Settle();
  EXPECT_FALSE(main->box->Checked());
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(main->box_clicks, 2);

  // A radio button is checked by the model, which unchecks the other; toggling the checked
  // one again changes nothing, as a click on it does.
  for (int round = 0; round < 2; ++round) {
    ActionsOf(radio)->doAction(toggle);
    Settle();
    EXPECT_TRUE(main->radios[1]->Checked()) << round;
    EXPECT_FALSE(main->radios[0]->Checked()) << round;
    EXPECT_TRUE(radio->isChecked()) << round;
    EXPECT_EQ(main->radio_clicks, 1) << round;
  }

  ActionsOf(widgets[0])->doAction(focus);
  Settle();
  EXPECT_EQ(main->ActiveControl(), main->button) << "the focus request did not reach the model";
  EXPECT_EQ(main->clicks, 0);
  ActionsOf(widgets[0])->doAction(press);
  Settle();
  EXPECT_EQ(main->clicks, 1);
}

// Every action of the button, the box and the second radio button, done while the model
// takes no input there, changes neither the model nor the widgets. Returns what failed.
std::string ActionsChangeNothing(Panel& form, QWidget* window) {
  std::string failed;
  ui::Control* const focused = form.ActiveControl();
  for (QAbstractButton* widget : InputWidgets(window)) {
    for (const QString& action :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction(),
          QAccessibleActionInterface::setFocusAction()}) {
      ActionsOf(widget)->doAction(action);
    }
  }
  for (int i = 0; i < 5; ++i) form.App().WaitAndProcess(0);
  if (form.clicks != 0 || form.box_clicks != 0 || form.radio_clicks != 0)
    failed += "a handler ran; ";
  if (form.box->Checked() || !form.radios[0]->Checked()) failed += "the model changed; ";
  const std::vector<QAbstractButton*> widgets = InputWidgets(window);
  if (widgets[1]->isChecked() || widgets[2]->isChecked()) failed += "a widget changed; ";
  if (form.ActiveControl() != focused) failed += "the focus moved; ";
  return failed;
}

TEST_F(QtBackendTest, AScreenReadersActionDoesNothingWhereTheModelTakesNoInput) {
  Panel* main = app.CreateForm<Panel>("Main", /*with_timer=*/true);
  Panel* later = app.CreateForm<Panel>("Later", /*with_timer=*/false);
  main->Show();
  Settle();
  QWidget* window = WindowCaptioned("Main");
  ASSERT_NE(window, nullptr);

  // Behind a modal window the widgets are enabled; only the model refuses.
  std::string behind_modal = "not run";
  QTimer::singleShot(0, [&] {
    behind_modal = ActionsChangeNothing(*main, window);
    later->SetModalResult(ui::ModalResult::Ok);
  });
  later->ShowModal();
  EXPECT_EQ(behind_modal, "");

  // Hidden or disabled controls: a disabled one offers no action, and actions done all the
  // same change nothing.
  const struct {
    const char* what;
    void (ui::Control::*set)(bool);
    bool offers_none;
  } cases[] = {
      {"hidden", &ui::Control::SetVisible, false},
      {"disabled", &ui::Control::SetEnabled, true},
  };
  const std::vector<ui::Control*> controls{main->button, main->box, main->radios[0],
                                           main->radios[1]};
  for (const auto& refusing : cases) {
    for (ui::Control* control : controls) (control->*refusing.set)(false);
    Settle();
    for (QAbstractButton* widget : InputWidgets(window)) {
      if (!refusing.offers_none) continue;
      EXPECT_EQ(ActionsOf(widget)->actionNames(), QStringList()) << widget->text().toStdString();
    }
    EXPECT_EQ(ActionsChangeNothing(*main, window), "") << refusing.what;
    for (ui::Control* control : controls) (control->*refusing.set)(true);
  }
}

}  // namespace
