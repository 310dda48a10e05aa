// When the application realises a window (has the backend make its widgets): the rule is
// the model's, so every backend builds the same windows at the same moments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/sim/sim_backend.h"
#include "ui/tray_icon.h"

namespace {

enum class Extra { Nothing, StoppedTimer, TrayIcon, ShownAtOnce };

// A window with a label and, as the case says, something that works while it is hidden.
class Window : public ui::Form {
 public:
  Window(ui::Application& app, const std::string& name, Extra extra) : ui::Form(app, name) {
    label = Make<ui::Label>(this, "label");
    if (extra == Extra::StoppedTimer) Make<ui::Timer>("timer")->SetEnabled(false);
    if (extra == Extra::TrayIcon) Make<ui::TrayIcon>("tray");
    if (extra == Extra::ShownAtOnce) SetVisible(true);
  }
  ui::Label* label;
};

// The simulation, also noting whether each modal display began on a realised window.
class Sim : public ui::sim::SimBackend {
 public:
  void ModalChanged(ui::Form* innermost) override {
    if (innermost) modal_on_realised.push_back(innermost->Realised());
  }
  std::vector<bool> modal_on_realised;
};

std::vector<std::string> Names(const std::vector<ui::sim::WindowRealised>& realised) {
  std::vector<std::string> names;
  for (const auto& window : realised) names.push_back(window.form);
  return names;
}

class RealisingTest : public ::testing::Test {
 protected:
  RealisingTest() : app(sim) {}
  ~RealisingTest() override { app.DestroyForms(); }
  Sim sim;
  ui::Application app;
};

// A window is built as it is created when it is visible or has something that works while
// it is hidden; a hidden window with nothing of the kind is put off.
TEST_F(RealisingTest, AHiddenWindowIsPutOffUnlessSomethingOfItWorksWhileItIsHidden) {
  const struct {
    Extra extra;
    bool realised_at_creation;
  } cases[] = {
      {Extra::Nothing, false},
      {Extra::StoppedTimer, true},
      {Extra::TrayIcon, true},
      {Extra::ShownAtOnce, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.extra));
    const std::size_t before = sim.Realised().size();
    Window* window = app.CreateForm<Window>("Window", c.extra);
    EXPECT_EQ(window->Realised(), c.realised_at_creation);
    EXPECT_EQ(sim.Realised().size() - before, c.realised_at_creation ? 1u : 0u);
  }
}

// Put off, the window is realised as it is first shown, as it stands then, and only then.
TEST_F(RealisingTest, APutOffWindowIsRealisedAtItsFirstShowingAsItStandsThen) {
  app.CreateForm<Window>("Main", Extra::StoppedTimer);
  Window* later = app.CreateForm<Window>("Later", Extra::Nothing);
  int created = 0;
  later->OnCreate = [&created](ui::Object*) { ++created; };

  sim.At(100, [&] {
    later->label->SetCaption("changed while put off");
    EXPECT_FALSE(later->Realised());
  });
  sim.At(200, [&] { later->Show(); });
  sim.At(300, [&] {
    later->Hide();
    later->label->SetCaption("changed while hidden");
  });
  sim.At(400, [&] { later->Show(); });
  EXPECT_EQ(sim.RunEventsUntil(1000).reason, ui::sim::EndReason::TimeUp);

  ASSERT_EQ(Names(sim.Realised()), (std::vector<std::string>{"Main", "Later"}));
  EXPECT_EQ(sim.Realised()[1].at_ms, 200u) << "at the first showing, once";
  EXPECT_TRUE(later->Realised());
  EXPECT_EQ(later->label->Caption(), "changed while hidden");
  // A put-off window has no widgets to tell: only the changes after its realising are
  // reported, and the first showing is the first change it reports.
  std::vector<std::string> captions;
  for (const auto& change : sim.Captions()) captions.push_back(change.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"changed while hidden"}));
  ASSERT_FALSE(sim.Fronted().empty());
  EXPECT_EQ(sim.Fronted()[0].form, "Later");
  EXPECT_EQ(sim.Fronted()[0].at_ms, 200u);
  EXPECT_EQ(created, 0) << "showing ran the create handler again";
}

// Shown modally first, the window is realised before its modal display begins, so that the
// backend holds the other windows back behind a window it has.
TEST_F(RealisingTest, AWindowFirstShownModallyIsRealisedBeforeItsModalDisplayBegins) {
  app.CreateForm<Window>("Main", Extra::StoppedTimer);
  Window* later = app.CreateForm<Window>("Later", Extra::Nothing);
  sim.At(100, [&] { later->ShowModal(); });
  sim.At(200, [&] {
    EXPECT_TRUE(later->IsModal());
    later->SetModalResult(ui::ModalResult::Ok);
  });
  EXPECT_EQ(sim.RunEventsUntil(1000).reason, ui::sim::EndReason::TimeUp);
  EXPECT_EQ(sim.modal_on_realised, (std::vector<bool>{true}));
  ASSERT_EQ(Names(sim.Realised()), (std::vector<std::string>{"Main", "Later"}));
  EXPECT_EQ(sim.Realised()[1].at_ms, 100u);
}

// A window that was never shown has loaded what its create handler loaded: its destroy
// handler runs at the end as any other's, and no backend is asked to take down widgets it
// never made; once the windows are destroyed, showing one builds nothing.
TEST_F(RealisingTest, ANeverShownWindowIsDestroyedWithoutWidgetsAndStaysUnbuiltAfterwards) {
  Window* later = app.CreateForm<Window>("Later", Extra::Nothing);
  int destroyed = 0;
  later->OnDestroy = [&destroyed](ui::Object*) { ++destroyed; };
  app.DestroyForms();
  EXPECT_EQ(destroyed, 1);
  later->Show();
  EXPECT_FALSE(later->Realised());
  EXPECT_TRUE(sim.Realised().empty());
}

}  // namespace
