// The rules every window relies on, kept once in the model.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/sim/sim_backend.h"
#include "ui/tray_icon.h"

namespace {

using ui::sim::EndReason;

// One window with a counter or a list for each event a test watches. Ticks are stored as the
// simulated time at which they came, so tests can compare exact moments.
class Window : public ui::Form {
 public:
  explicit Window(ui::Application& app) : ui::Form(app, "Window") {
    box = Make<ui::CheckBox>(this, "box");
    button = Make<ui::Button>(this, "button");
    timer = Make<ui::Timer>("timer");
    // The timer is off until a test enables it, so its first tick falls one interval of 1000 after
    // that moment.
    timer->SetEnabled(false);
    timer->SetInterval(1000);
    // The three share the window as parent, and that makes them one exclusive group.
    for (auto*& radio : radios) radio = Make<ui::RadioButton>(this, "radio");
    box->OnClick = [this](ui::Object*) { ++box_clicks; };
    timer->OnTimer = [this](ui::Object*) { ticks.push_back(App().TickCount()); };
  }
  ui::CheckBox* box;
  ui::Button* button;
  ui::Timer* timer;
  ui::RadioButton* radios[3];
  int box_clicks = 0;
  std::vector<std::uint32_t> ticks;
};

class ModelTest : public ::testing::Test {
 protected:
  ModelTest() : app(sim) {
    app.SetTitle("Title");
    window = app.CreateForm<Window>();
    window->Show();
  }
  // A check scheduled with At() that never ran is a failed check.
  void TearDown() override {
    for (const auto at_ms : sim.TakeActionsNotRun()) ADD_FAILURE() << "never ran: " << at_ms;
  }
  // The application is built on the simulation, so sim is declared first and destroyed last.
  ui::sim::SimBackend sim;
  ui::Application app;
  Window* window;
};

// Setting the state from code runs the handler too, but only when the value differs: setting false
// on a clear box counts 0, setting true twice counts 1, and the user's click that clears it makes
// 2.
TEST_F(ModelTest, CheckingRunsTheClickHandlerOnlyOnAChange) {
  window->box->SetChecked(false);
  EXPECT_EQ(window->box_clicks, 0);
  window->box->SetChecked(true);
  window->box->SetChecked(true);
  EXPECT_EQ(window->box_clicks, 1);
  window->box->UserClick();
  EXPECT_FALSE(window->box->Checked());
  EXPECT_EQ(window->box_clicks, 2);
  window->box->SetEnabled(false);
  window->box->UserClick();
  EXPECT_EQ(window->box_clicks, 2) << "a disabled box takes no clicks";
}

TEST_F(ModelTest, RadioButtonsOfOneParentAreExclusive) {
  // One button is set from code and the other by a click, so the group has to clear the earlier
  // choice on either route.
  window->radios[0]->SetChecked(true);
  window->radios[2]->UserClick();
  EXPECT_FALSE(window->radios[0]->Checked());
  EXPECT_FALSE(window->radios[1]->Checked());
  EXPECT_TRUE(window->radios[2]->Checked());
}

TEST_F(ModelTest, EnablingATimerStartsAFreshIntervalAndReEnablingChangesNothing) {
  // Enabled at 500, the timer ticks at 1500 and 2500; a restart at 1200 would have moved the first
  // tick to 2200. Switched off at 2600 and on at 2700, it starts a full interval again and ticks
  // at 3700, not 3500. The following tick, at 4700, lies past the end of the run.
  sim.At(500, [this] { window->timer->SetEnabled(true); });
  sim.At(1200, [this] { window->timer->SetEnabled(true); });  // already on: no restart
  sim.At(2600, [this] { window->timer->SetEnabled(false); });
  sim.At(2700, [this] { window->timer->SetEnabled(true); });
  EXPECT_EQ(sim.RunEventsUntil(4000).reason, EndReason::TimeUp);
  EXPECT_EQ(window->ticks, (std::vector<std::uint32_t>{1500, 2500, 3700}));
}

TEST_F(ModelTest, AnErrorEscapingAnEventIsShownAndTheProgramGoesOn) {
  window->button->OnClick = [](ui::Object*) { throw std::runtime_error("Broken"); };
  // Without a scripted answer the error box would end the run as an unexpected box, and the click
  // at 20 would never happen.
  sim.AnswerNextBox();
  sim.At(10, [this] { window->button->UserClick(); });
  sim.At(20, [this] { window->box->UserClick(); });
  EXPECT_EQ(sim.RunEventsUntil(100).reason, EndReason::TimeUp);
  ASSERT_EQ(sim.Boxes().size(), 1u);
  // The full stop is added to the exception's text for display; the caption is the title set in
  // the fixture.
  EXPECT_EQ(sim.Boxes()[0].request.text, "Broken.");
  EXPECT_EQ(sim.Boxes()[0].request.caption, "Title");
  EXPECT_EQ(sim.Boxes()[0].request.icon, ui::MessageIcon::Error);
  EXPECT_EQ(window->box_clicks, 1);
}

TEST_F(ModelTest, AMessageBoxBlocksInputButTimersGoOn) {
  window->button->OnClick = [this](ui::Object*) { app.MessageBox("Hi", "Box"); };
  window->timer->SetEnabled(true);
  // The answer is due after the run has ended at 3000, so the box stays open from 10 onwards and
  // every tick falls while it is showing.
  sim.AnswerNextBox(ui::DialogResult::Ok, 5000);
  sim.At(10, [this] { window->button->UserClick(); });
  sim.At(20, [this] { window->box->UserClick(); });  // the box is open: ignored
  EXPECT_EQ(sim.RunEventsUntil(3000).reason, EndReason::TimeUp);
  EXPECT_EQ(window->box_clicks, 0);
  EXPECT_EQ(window->ticks, (std::vector<std::uint32_t>{1000, 2000, 3000}))
      << "timers tick inside the box's own loop";
}

TEST_F(ModelTest, AScriptlessMessageBoxEndsTheSimulationInsteadOfWaiting) {
  // No answer is scripted, so nothing could ever close this box. The run ends at once, and its
  // detail carries the box's text to tell which one it was.
  window->button->OnClick = [this](ui::Object*) { app.MessageBox("Unexpected", "Box"); };
  sim.At(10, [this] { window->button->UserClick(); });
  const auto result = sim.RunEventsUntil(100);
  EXPECT_EQ(result.reason, EndReason::UnexpectedBox);
  EXPECT_NE(result.detail.find("Unexpected"), std::string::npos);
}

// A wait that polls instead of sleeping never lets the clock move: the simulation says so
// rather than hanging.
TEST_F(ModelTest, AWaitThatSpinsIsReportedInsteadOfHanging) {
  window->button->OnClick = [this](ui::Object*) {
    // A wait of 0 returns without moving the simulated clock, so the end time of 100 is never
    // reached. The run has to end although this handler never returns by itself.
    for (;;) app.WaitAndProcess(0);
  };
  sim.At(10, [this] { window->button->UserClick(); });
  EXPECT_EQ(sim.RunEventsUntil(100).reason, EndReason::Stalled);
}

// A window laid out like the main one: a radio group, then two push buttons on a panel of
// their own (the second disabled), then a check box.
class KeyboardWindow : public ui::Form {
 public:
  explicit KeyboardWindow(ui::Application& app) : ui::Form(app, "KeyboardWindow") {
    panel = Make<ui::Panel>(this, "panel");
    panel->SetTabOrder(0);
    // The frame is a sibling of the radio buttons, not their parent: the buttons form a group
    // because they share the panel.
    auto* frame = Make<ui::GroupBox>(panel, "frame");
    frame->SetTabOrder(0);
    for (int i = 0; i < 4; ++i) {
      radios[i] = Make<ui::RadioButton>(panel, "radio" + std::to_string(i + 1));
      radios[i]->SetTabOrder(i + 1);
      radios[i]->OnClick = [this, i](ui::Object*) { radio_clicks.push_back(i + 1); };
    }
    // Checking from code runs OnClick and records a 2, so the list is emptied next and tests see
    // only what their own input caused.
    radios[1]->SetChecked(true);
    radio_clicks.clear();
    auto* buttons = Make<ui::Panel>(panel, "buttons");
    buttons->SetTabOrder(5);
    start = Make<ui::Button>(buttons, "start");
    start->SetTabOrder(0);
    start->SetTabStop(true);
    start->OnClick = [this](ui::Object*) { ++start_clicks; };
    stop = Make<ui::Button>(buttons, "stop");
    stop->SetTabOrder(1);
    stop->SetTabStop(true);
    // Stop stays a tab stop while disabled, so passing it over must come from its being disabled.
    stop->SetEnabled(false);
    box = Make<ui::CheckBox>(panel, "box");
    box->SetTabOrder(6);
    box->SetTabStop(true);
  }
  ui::Panel* panel;
  ui::RadioButton* radios[4];
  ui::Button* start;
  ui::Button* stop;
  ui::CheckBox* box;
  std::vector<int> radio_clicks;
  int start_clicks = 0;
};

// The simulation, application and window in one object, kept apart from the fixture so that a test
// can build a fresh one for every row of a table.
struct KeyboardScene {
  KeyboardScene() : app(sim) {
    window = app.CreateForm<KeyboardWindow>();
    window->Show();
  }
  std::string Focused() const {
    return window->ActiveControl() ? window->ActiveControl()->Name() : "none";
  }
  // Gives the checked button counted from 1, or 0 when none is checked, and fails the test if it
  // finds two.
  int CheckedRadio() const {
    int checked = 0;
    for (int i = 0; i < 4; ++i) {
      if (window->radios[i]->Checked()) {
        EXPECT_EQ(checked, 0) << "two radio buttons checked";
        checked = i + 1;
      }
    }
    return checked;
  }
  ui::sim::SimBackend sim;
  ui::Application app;
  KeyboardWindow* window;
};

class KeyboardTest : public ::testing::Test, public KeyboardScene {
 protected:
  void TearDown() override {
    for (const auto at_ms : sim.TakeActionsNotRun()) ADD_FAILURE() << "never ran: " << at_ms;
  }
};

using ui::Key;

TEST_F(KeyboardTest, TheGroupIsOneTabStopAndTheArrowsMoveTheSelectionWithinIt) {
  // The window starts on radio2. Three Downs go 2, 3, 4 and wrap to 1; two Ups go 2, 1 and wrap to
  // 4. Tab leaves the selection alone, so the checked number changes only in rows that press
  // arrows inside the group. The last row moves to radio4, then goes by start and box back to
  // radio4, not to the button checked at first.
  const struct {
    std::vector<Key> keys;
    const char* focused;
    int checked;  // 1..4
  } cases[] = {
      {{}, "radio2", 2},  // the first tab stop of the window when it is first shown
      {{Key::Down}, "radio3", 3},
      {{Key::Right, Key::Right}, "radio4", 4},
      {{Key::Down, Key::Down, Key::Down}, "radio1", 1},  // wraps at the end
      {{Key::Up, Key::Up}, "radio4", 4},                 // and at the start
      {{Key::Left}, "radio1", 1},
      {{Key::Tab}, "start", 2},  // the disabled stop button is skipped
      {{Key::Tab, Key::Tab}, "box", 2},
      {{Key::Tab, Key::Tab, Key::Tab}, "radio2", 2},  // round the window to the group
      {{Key::BackTab}, "box", 2},
      {{Key::Down, Key::Tab, Key::BackTab}, "radio3", 3},  // back to the checked one
      {{Key::Tab, Key::Down, Key::Up}, "start", 2},        // arrows elsewhere do nothing
      {{Key::Down, Key::Down, Key::Tab, Key::Tab, Key::Tab}, "radio4", 4},
  };
  for (const auto& c : cases) {
    // A new scene per row, because the focus and the selection left by one row would change where
    // the next begins.
    KeyboardScene fresh;
    for (Key key : c.keys) fresh.window->UserKey(key);
    SCOPED_TRACE(::testing::Message() << "after " << c.keys.size() << " keys to " << c.focused);
    EXPECT_EQ(fresh.Focused(), c.focused);
    EXPECT_EQ(fresh.CheckedRadio(), c.checked);
    for (int i = 0; i < 4; ++i) {
      // The tab stop moves with the selection, and that is how Tab enters the group at the checked
      // button.
      EXPECT_EQ(fresh.window->radios[i]->TabStop(), i + 1 == c.checked)
          << "only the checked button is a tab stop";
    }
  }
}

TEST_F(KeyboardTest, ReachingARadioButtonRunsItsClickOnce) {
  window->UserKey(Key::Down);
  window->UserKey(Key::Down);
  window->UserKey(Key::Up);
  // From radio2 the keys reach 3, 4 and 3 again. A handler run once for the focus and again for
  // the check would double the entries.
  EXPECT_EQ(window->radio_clicks, (std::vector<int>{3, 4, 3}));
}

TEST_F(KeyboardTest, AfterAMouseClickInTheGroupTabComesBackToTheClickedButton) {
  window->radios[3]->UserClick();
  EXPECT_EQ(Focused(), "radio4");
  window->start->UserClick();
  EXPECT_EQ(Focused(), "start");
  // The focus returns to radio4, the clicked button, and not to radio2, which was checked at the
  // start, or to the group's first.
  window->UserKey(Key::BackTab);
  EXPECT_EQ(Focused(), "radio4");
  EXPECT_EQ(CheckedRadio(), 4);
}

TEST_F(KeyboardTest, DisabledRadioButtonsTakeNoArrowsAndTabPassesThem) {
  for (auto* radio : window->radios) radio->SetEnabled(false);
  window->UserKey(Key::Down);
  window->UserKey(Key::Up);
  EXPECT_EQ(CheckedRadio(), 2);
  EXPECT_TRUE(window->radio_clicks.empty());
  EXPECT_EQ(Focused(), "radio2") << "the focus stays until the user moves it";
  window->UserKey(Key::Tab);
  EXPECT_EQ(Focused(), "start");
  // From start the first Tab reaches box, since stop is disabled, and the second goes round past
  // the whole group to start. BackTab then passes the group the other way and lands on box.
  window->UserKey(Key::Tab);
  window->UserKey(Key::Tab);
  EXPECT_EQ(Focused(), "start") << "the group is passed over both ways";
  window->UserKey(Key::BackTab);
  EXPECT_EQ(Focused(), "box");
}

TEST_F(KeyboardTest, SpacePressesTheFocusedControlAndEnterOnlyAPushButton) {
  window->UserKey(Key::Tab);
  window->UserKey(Key::Space);
  window->UserKey(Key::Enter);
  // Space and Enter count one press each on the button. On the check box, Enter leaves the state
  // alone and Space changes it.
  EXPECT_EQ(window->start_clicks, 2);
  window->UserKey(Key::Tab);
  window->UserKey(Key::Enter);
  EXPECT_FALSE(window->box->Checked());
  window->UserKey(Key::Space);
  EXPECT_TRUE(window->box->Checked());
}

TEST_F(KeyboardTest, KeysDoNothingWhileAMessageBoxIsOpen) {
  window->start->OnClick = [this](ui::Object*) {
    window->UserKey(Key::Down);
    window->UserKey(Key::Tab);
  };
  sim.At(10, [this] { app.MessageBox("Hi", "Box"); });
  // These keys arrive at 20, inside the box's own loop. If they got through, Down would check
  // radio3 and Tab would move the focus to start.
  sim.At(20, [this] {
    window->UserKey(Key::Down);
    window->UserKey(Key::Tab);
  });
  // The box is answered well before the run ends at 200, so the checks below also show that the
  // keys were dropped and not held back until it closed.
  sim.AnswerNextBox(ui::DialogResult::Ok, 100);
  EXPECT_EQ(sim.RunEventsUntil(200).reason, EndReason::TimeUp);
  EXPECT_EQ(Focused(), "radio2");
  EXPECT_EQ(CheckedRadio(), 2);
}

// The picture every backend shows for the tray icon: the image list's entry at the index;
// none without a list or past either end of it, where a backend keeps the last picture.
TEST(TrayIconPicture, IsTheListsImageAtTheIndexAndNoneOutsideTheList) {
  ui::sim::SimBackend sim;
  ui::Application app(sim);
  ui::Form* form = app.CreateForm<ui::Form>("Form");
  auto* tray = form->Make<ui::TrayIcon>("Tray");
  EXPECT_EQ(tray->Picture(), nullptr) << "no image list";
  auto* images = form->Make<ui::ImageList>("Images");
  images->images = {"idle", "running"};
  tray->icons = images;
  // Indexes -1 and 2 lie just outside the list of two, one at each end.
  const struct {
    int index;
    std::string picture;  // empty for none
  } cases[] = {{-1, ""}, {0, "idle"}, {1, "running"}, {2, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    tray->SetIconIndex(c.index);
    const std::string* picture = tray->Picture();
    EXPECT_EQ(picture ? *picture : "", c.picture);
  }
}

TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  // The last character is compared with the full stop by its code. "!", "," and "-" sort before it
  // and stay as they are, while "/", digits, "?" and letters sort after it and gain one, hence
  // "Why?.". The final byte of a UTF-8 letter must count as high too; compared as a signed char it
  // would be negative and get no full stop. An empty message stays empty.
  const struct {
    std::string message;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"Done.", "Done."},
      {"Stop!", "Stop!"},
      {"Why?", "Why?."},
      {"a,", "a,"},
      {"a-", "a-"},
      {"a/", "a/."},
      {"Code 5", "Code 5."},
      {"nach x kann nicht geschrieben werden", "nach x kann nicht geschrieben werden."},
      {"Konnte Daten f\xC3\xBCr 'Vesmo 2.0' nicht setzen",
       "Konnte Daten f\xC3\xBCr 'Vesmo 2.0' nicht setzen."},
      {"Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F."},  // ends in a non-ASCII letter
  };
  for (const auto& c : cases) EXPECT_EQ(ui::ErrorBoxText(c.message), c.shown) << c.message;
}

}  // namespace
