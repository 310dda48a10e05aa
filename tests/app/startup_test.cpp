// Start-up, the main window as designed, advanced mode, Exit and closing.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/app/program_fixture.h"

namespace {

using ui::sim::EndReason;

// Runs the program on simulated time and looks at its windows from inside events queued with At,
// since the forms exist only once RunProgram has started it. A table of expected controls is
// compared with the built main window; the other tests cover the first tick of Timer1, the height
// change of advanced mode, and errors in the close and create handlers. These errors are provoked
// by pointing module_directory_ at a plain file. Each run here is expected to last until its time
// is up, so an early end of the program is a failure too.
class StartupTest : public ProgramTest {};

// One expected control. left and top count from the parent's corner, so Button1 at 11, 12 lies
// inside Panel2, which itself starts at 88, 240. tab_order starts again at 0 within each parent;
// the labels and the bevel, which take no focus, have -1.
struct ControlRow {
  const char* name;
  const char* parent;
  int left, top, width, height;
  const char* caption;
  bool visible;
  bool enabled;
  int tab_order;
};

// The main window's controls as designed, in creation order.
const ControlRow kMainWindow[] = {
    {"Panel1", "Form1", 0, 0, 361, 340, "", true, true, 0},
    {"Label1", "Panel1", 64, 2, 234, 91, "Vesmo 2", true, true, -1},
    {"Label2", "Panel1", 320, 320, 30, 13, "v 2.00", true, true, -1},
    {"Label3", "Panel1", 72, 216, 32, 13, "Label3", false, true, -1},
    {"Bevel1", "Panel1", 0, 344, 361, 9, "", true, true, -1},
    {"RadioGroup1", "Panel1", 8, 112, 345, 89, "Traffic", true, true, 0},
    {"RadioButton1", "Panel1", 24, 128, 313, 17,
     "Very low traffic         ( data transfer every 5 minutes)", true, true, 1},
    {"RadioButton2", "Panel1", 24, 144, 321, 17,
     "Low traffic                ( data transfer every 3 minutes)", true, true, 2},
    {"RadioButton3", "Panel1", 24, 160, 321, 17,
     "Medium traffic          ( data transfer every minute)", true, true, 3},
    {"RadioButton4", "Panel1", 24, 176, 321, 17,
     "High traffic               ( data transfer every 30 secs)", true, true, 4},
    {"Panel2", "Panel1", 88, 240, 185, 49, "", true, true, 5},
    {"Button1", "Panel2", 11, 12, 75, 25, "Start", true, true, 0},
    {"Button2", "Panel2", 99, 12, 75, 25, "Stop", true, false, 1},
    {"Button3", "Panel2", 64, 44, 65, 17, "Reconnect", false, true, 2},
    {"Button4", "Panel1", 16, 312, 49, 17, "Exit", true, true, 6},
    {"Button5", "Panel1", 72, 312, 49, 17, "About", true, true, 7},
    {"CheckBox1", "Panel1", 136, 312, 145, 17, "Enable advanced mode", true, true, 8},
    {"CheckBox3", "Panel1", 16, 424, 297, 17, "Check for connection and start Vesmo when connected",
     true, true, 9},
    {"CheckBox4", "Panel1", 32, 392, 97, 17, "Start minimized", true, true, 10},
    {"Button6", "Panel1", 32, 368, 89, 17, "Add to Autostart", true, true, 11},
};

TEST_F(StartupTest, MainWindowIsBuiltAsDesigned) {
  At(100, [this] {
    TForm1& f = Main();
    EXPECT_EQ(app_.Title(), "Vesmo 2.0");
    EXPECT_EQ(app_.MainForm(), &f);
    EXPECT_EQ(f.Caption(), "Vesmo 2.0");
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.Left(), 340);
    EXPECT_EQ(f.Top(), 163);
    EXPECT_EQ(f.ClientWidth(), 361);
    EXPECT_EQ(f.ClientHeight(), 340);
    EXPECT_EQ(f.GetColor(), ui::colors::Navy);
    EXPECT_EQ(f.EffectiveFont(), (ui::Font{"MS Sans Serif", 11}));
    EXPECT_EQ(f.Label1->EffectiveFont(), (ui::Font{"Georgia", 80}));
    EXPECT_EQ(f.Panel1->GetColor(), ui::colors::Teal);
    EXPECT_EQ(f.Panel2->GetColor(), ui::colors::Teal);

    std::vector<std::string> created;
    // The form's component list also holds parts that are not controls; the cast leaves them out,
    // so the order can be compared with the table alone.
    for (const auto& component : f.Components()) {
      if (dynamic_cast<ui::Control*>(component.get())) created.push_back(component->Name());
    }
    std::vector<std::string> expected;
    for (const ControlRow& row : kMainWindow) expected.push_back(row.name);
    EXPECT_EQ(created, expected) << "creation order decides which control lies on top";

    for (const ControlRow& row : kMainWindow) {
      SCOPED_TRACE(row.name);
      const ui::Control* control = nullptr;
      for (const auto& component : f.Components()) {
        if (component->Name() == row.name) control = dynamic_cast<ui::Control*>(component.get());
      }
      // A failed ASSERT leaves the lambda at once, so a missing control is reported under its
      // row's name instead of being dereferenced below, and the remaining checks of this event are
      // skipped.
      ASSERT_NE(control, nullptr);
      ASSERT_NE(control->Parent(), nullptr);
      EXPECT_EQ(control->Parent()->Name(), row.parent);
      EXPECT_EQ(control->Left(), row.left);
      EXPECT_EQ(control->Top(), row.top);
      EXPECT_EQ(control->Width(), row.width);
      EXPECT_EQ(control->Height(), row.height);
      EXPECT_EQ(control->Caption(), row.caption);
      EXPECT_EQ(control->Visible(), row.visible);
      EXPECT_EQ(control->Enabled(), row.enabled);
      EXPECT_EQ(control->TabOrder(), row.tab_order);
    }

    // Only the selected radio button is a tab stop, and every start selects the second.
    EXPECT_TRUE(f.RadioButton2->Checked());
    EXPECT_TRUE(f.RadioButton2->TabStop());
    for (auto* radio : {f.RadioButton1, f.RadioButton3, f.RadioButton4}) {
      EXPECT_FALSE(radio->Checked());
      EXPECT_FALSE(radio->TabStop());
    }
    for (auto* box : {f.CheckBox1, f.CheckBox3, f.CheckBox4}) EXPECT_FALSE(box->Checked());

    EXPECT_FALSE(f.Timer1->Enabled()) << "the first tick switches Timer1 off for good";
    EXPECT_FALSE(f.Timer2->Enabled());
    EXPECT_EQ(f.Timer2->Interval(), 4000u);
    // Picture 0 stands for idle; a run switches to 1.
    EXPECT_EQ(f.TrayIcon1->IconIndex(), 0);
    EXPECT_TRUE(f.TrayIcon1->visible);
    EXPECT_EQ(f.TrayIcon1->popup_menu, f.PopupMenu1);
    std::vector<std::string> menu;
    for (auto* item : f.PopupMenu1->items) menu.push_back(item->caption);
    EXPECT_EQ(menu, (std::vector<std::string>{"Start", "Stop", "-", "Exit"}));
    EXPECT_EQ(StopRequested, false);
    EXPECT_EQ(TransferInterval, 0);

    TForm2& about = About();
    EXPECT_FALSE(about.Visible()) << "the About window is created hidden";
    EXPECT_EQ(about.Caption(), "Vesmo 2.0 About");
  });
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_TRUE(server_.requests.empty()) << "nothing is fetched before Start";
}

// The events at 49 and 51 ms enclose the tick: Timer1 is still on before it and has switched
// itself off after it. An event at exactly 50 would depend on which of the two is served first.
TEST_F(StartupTest, TheFirstTimerTickComesAfterTheWindowIsShown) {
  At(49, [this] { EXPECT_TRUE(Main().Timer1->Enabled()); });
  At(51, [this] {
    EXPECT_FALSE(Main().Timer1->Enabled());
    EXPECT_TRUE(Main().Visible()) << "start minimized is off";
  });
  RunProgram(100, EndReason::TimeUp);
}

TEST_F(StartupTest, AdvancedModeSwitchesTheHeightAtTheBottomEdgeOnly) {
  At(100, [this] { Main().CheckBox1->UserClick(); });
  At(101, [this] {
    // The extra 110 pixels uncover the controls placed below 340: Button6 at 368, CheckBox4 at 392
    // and CheckBox3 at 424, whose lower edge is 424 + 17 = 441.
    EXPECT_EQ(Main().ClientHeight(), 450);
    EXPECT_EQ(Main().Panel1->Height(), 450) << "the panel fills the client area";
    EXPECT_EQ(Main().ClientWidth(), 361);
    EXPECT_EQ(Main().Left(), 340);
    EXPECT_EQ(Main().Top(), 163);
    Main().CheckBox1->UserClick();
  });
  At(102, [this] {
    EXPECT_EQ(Main().ClientHeight(), 340);
    EXPECT_EQ(Main().Panel1->Height(), 340);
  });
  RunProgram(200, EndReason::TimeUp);
}

TEST_F(StartupTest, AFailingCloseHandlerKeepsTheWindowOpen) {
  At(100, [this] {
    // The settings cannot be written any more: their directory has become a file.
    module_directory_ = settings_.Path() + "not-a-directory/";
    // The temporary stream is closed at the end of this statement, so the plain file exists before
    // the window is closed. A path that goes on below a plain file cannot be opened, whatever the
    // user's rights.
    std::ofstream(settings_.Path() + "not-a-directory") << "x";
    // The answer must be queued before UserClose, because the error box opens inside that call.
    sim_.AnswerNextBox();
    Main().UserClose();
  });
  At(200, [this] {
    EXPECT_TRUE(Main().Visible());
    EXPECT_FALSE(app_.Terminated());
  });
  RunProgram(1000, EndReason::TimeUp);  // the program goes on
  // Stops the test here if no box came up, as the next line takes element 0.
  ASSERT_EQ(sim_.Boxes().size(), 1u);
  const auto& box = sim_.Boxes()[0].request;
  EXPECT_EQ(box.text, "nach " + settings_.Path() +
                          "not-a-directory/vesmo.ini kann nicht geschrieben werden.");
  EXPECT_EQ(box.caption, "Vesmo 2.0");
  EXPECT_EQ(box.icon, ui::MessageIcon::Error);
}

// The obstacle is in place before RunProgram, so the create handler already fails on it. The box
// belongs to time 0, which is why its answer is queued outside any event.
TEST_F(StartupTest, AnErrorInTheCreateHandlerIsShownAndStartUpGoesOn) {
  std::ofstream(settings_.Path() + "plain-file") << "x";
  module_directory_ = settings_.Path() + "plain-file/";
  sim_.AnswerNextBox();
  At(100, [this] {
    // A complete start leaves the height at 340, as the first test shows; 464 is what the form has
    // when the handler breaks off before setting it.
    EXPECT_EQ(Main().ClientHeight(), 464) << "the rest of the create handler was skipped";
    EXPECT_TRUE(Main().Visible());
    ASSERT_NE(Form2, nullptr) << "the About window is still created";
  });
  RunProgram(1000, EndReason::TimeUp);
  ASSERT_EQ(sim_.Boxes().size(), 1u);
  EXPECT_EQ(sim_.Boxes()[0].at_ms, 0u);
  EXPECT_EQ(sim_.Boxes()[0].request.caption, "Vesmo 2.0") << "the title is set before";
}

// Button3 is enabled in kMainWindow, so only its being invisible can hold the click back. An empty
// request list and a Start button that is still enabled show that no run began.
TEST_F(StartupTest, TheHiddenReconnectButtonTakesNoClicks) {
  At(100, [this] { Main().Button3->UserClick(); });
  RunProgram(1000, EndReason::TimeUp);
  EXPECT_TRUE(server_.requests.empty());
  EXPECT_TRUE(Main().Button1->Enabled());
}

}  // namespace
