// When the Qt backend builds a form's window: a hidden window that does nothing while hidden
// is put off until it is first shown (or made modal), and then shows the form as it stands,
// changes made meanwhile included; a window with a timer or a tray icon is built at once.
// On Qt's offscreen platform; each case runs in a process of its own.
#include "ui/qt/qt_backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <string>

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
    if (with_timer) Make<ui::Timer>("timer")->SetEnabled(false);
  }
  ui::Label* label;
  ui::Button* button;
  int clicks = 0;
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

}  // namespace
