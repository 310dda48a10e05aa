// The rules every window relies on, kept once in the model.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/sim/sim_backend.h"

namespace {

using ui::sim::EndReason;

class Window : public ui::Form {
 public:
  explicit Window(ui::Application& app) : ui::Form(app, "Window") {
    box = Make<ui::CheckBox>(this, "box");
    button = Make<ui::Button>(this, "button");
    timer = Make<ui::Timer>("timer");
    timer->SetEnabled(false);
    timer->SetInterval(1000);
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
  ui::sim::SimBackend sim;
  ui::Application app;
  Window* window;
};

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
  window->radios[0]->SetChecked(true);
  window->radios[2]->UserClick();
  EXPECT_FALSE(window->radios[0]->Checked());
  EXPECT_FALSE(window->radios[1]->Checked());
  EXPECT_TRUE(window->radios[2]->Checked());
}

TEST_F(ModelTest, EnablingATimerStartsAFreshIntervalAndReEnablingChangesNothing) {
  sim.At(500, [this] { window->timer->SetEnabled(true); });
  sim.At(1200, [this] { window->timer->SetEnabled(true); });  // already on: no restart
  sim.At(2600, [this] { window->timer->SetEnabled(false); });
  sim.At(2700, [this] { window->timer->SetEnabled(true); });
  sim.RunEventsUntil(4000);
  EXPECT_EQ(window->ticks, (std::vector<std::uint32_t>{1500, 2500, 3700}));
}

TEST_F(ModelTest, AnErrorEscapingAnEventIsShownAndTheProgramGoesOn) {
  window->button->OnClick = [](ui::Object*) { throw std::runtime_error("Broken"); };
  sim.AnswerNextBox();
  sim.At(10, [this] { window->button->UserClick(); });
  sim.At(20, [this] { window->box->UserClick(); });
  EXPECT_EQ(sim.RunEventsUntil(100).reason, EndReason::TimeUp);
  ASSERT_EQ(sim.Boxes().size(), 1u);
  EXPECT_EQ(sim.Boxes()[0].request.text, "Broken.");
  EXPECT_EQ(sim.Boxes()[0].request.caption, "Title");
  EXPECT_EQ(sim.Boxes()[0].request.icon, ui::MessageIcon::Error);
  EXPECT_EQ(window->box_clicks, 1);
}

TEST_F(ModelTest, AMessageBoxBlocksInputButTimersGoOn) {
  window->button->OnClick = [this](ui::Object*) { app.MessageBox("Hi", "Box"); };
  window->timer->SetEnabled(true);
  sim.AnswerNextBox(ui::DialogResult::Ok, 5000);
  sim.At(10, [this] { window->button->UserClick(); });
  sim.At(20, [this] { window->box->UserClick(); });  // the box is open: ignored
  sim.RunEventsUntil(3000);
  EXPECT_EQ(window->box_clicks, 0);
  EXPECT_EQ(window->ticks, (std::vector<std::uint32_t>{1000, 2000, 3000}))
      << "timers tick inside the box's own loop";
}

TEST_F(ModelTest, AScriptlessMessageBoxEndsTheSimulationInsteadOfWaiting) {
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
    for (;;) app.WaitAndProcess(0);
  };
  sim.At(10, [this] { window->button->UserClick(); });
  EXPECT_EQ(sim.RunEventsUntil(100).reason, EndReason::Stalled);
}

TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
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
