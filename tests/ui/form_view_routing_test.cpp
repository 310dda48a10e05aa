// How the model's changes reach a realised window's views, on a backend that records
// what its views are told: each row catches a routing fault once for every backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/form_view_base.h"
#include "ui/tray_icon.h"

namespace {

using Log = std::vector<std::string>;

// Turns each hook call into one log line of the control's name and the hook, such as "Plain Font".
// The views of one backend share its log, so the order of lines across controls can be checked
// too.
class RecordingControlView : public ui::ControlViewBase {
 public:
  RecordingControlView(const std::string& name, Log& log) : name_(name), log_(log) {}

 protected:
  void ApplyBounds() override { Record("Bounds"); }
  void ApplyCaption() override { Record("Caption"); }
  void ApplyVisible() override { Record("Visible"); }
  void ApplyEnabled() override { Record("Enabled"); }
  void ApplyChecked() override { Record("Checked"); }
  void ApplyColor() override { Record("Color"); }
  void ApplyFont() override { Record("Font"); }
  void ApplyWindowState() override { Record("WindowState"); }
  void TakeFocus() override { Record("focus"); }

 private:
  // MakeControlView reads the parent's name_ to log where a new view goes.
  friend class RecordingFormView;
  void Record(const std::string& what) { log_.push_back(name_ + " " + what); }
  std::string name_;
  Log& log_;
};

// Logs its own making and going as well as picture updates, so a test can see when a tray icon
// leaves relative to the timers being stopped.
class RecordingTrayView : public ui::TrayViewBase {
 public:
  RecordingTrayView(const std::string& name, Log& log) : name_(name), log_(log) {
    log_.push_back("make " + name_);
  }
  ~RecordingTrayView() override { log_.push_back("gone " + name_); }
  void ShowPicture() override { log_.push_back("picture " + name_); }

 private:
  std::string name_;
  Log& log_;
};

class RecordingFormView : public ui::FormViewBase {
 public:
  // Build runs here and not in the base constructor because it needs the overrides below, and
  // those need log_ to be set. The window's own view is passed in; the other controls come through
  // MakeControlView.
  RecordingFormView(ui::Form& form, Log& log) : FormViewBase(form), log_(log) { Build(Make(form)); }
  // TakeDown calls StopTimer, so it has to run while this class and its log_ still exist; in the
  // base destructor the override would no longer be reached.
  ~RecordingFormView() override { TakeDown(); }
  using FormViewBase::ReapplyControls;

 protected:
  std::unique_ptr<ui::ControlViewBase> MakeControlView(ui::Control& control,
                                                       ui::ControlViewBase& parent) override {
    // The cast holds because Make creates every control view here as a RecordingControlView. Each
    // control below the window leaves a pair of lines, such as "in Panel" and then "make Plain".
    log_.push_back("in " + static_cast<RecordingControlView&>(parent).name_);
    return Make(control);
  }
  std::unique_ptr<ui::TrayViewBase> MakeTrayView(ui::TrayIcon& tray) override {
    return std::make_unique<RecordingTrayView>(tray.Name(), log_);
  }
  // Timers are only recorded and never fire, so no tick can add lines to the log.
  void StartTimer(ui::Timer& timer) override { log_.push_back("start " + timer.Name()); }
  void StopTimer(ui::Timer& timer) override { log_.push_back("stop " + timer.Name()); }

 private:
  std::unique_ptr<ui::ControlViewBase> Make(ui::Control& control) {
    log_.push_back("make " + control.Name());
    return std::make_unique<RecordingControlView>(control.Name(), log_);
  }
  Log& log_;
};

// A backend with nothing but the recording views.
class RecordingBackend : public ui::Backend {
 public:
  void FormRealised(ui::Form& form) override {
    views_[&form] = std::make_unique<RecordingFormView>(form, log);
  }
  // Erasing the entry destroys the view, and its destructor logs the teardown.
  void FormDestroyed(ui::Form& form) override { views_.erase(&form); }
  void Changed(ui::Component& component, ui::Property what) override {
    // at() throws for a form without a view, so a change has to arrive between FormRealised and
    // FormDestroyed.
    views_.at(&component.Owner())->Changed(component, what);
  }
  RecordingFormView& ViewOf(const ui::Form& form) { return *views_.at(&form); }
  std::uint32_t TickCount() override { return 0; }
  void ProcessMessages() override {}
  void WaitAndProcess(std::optional<std::uint32_t>,
                      std::span<const platform::WaitHandle>) override {}
  ui::DialogResult MessageBox(const ui::MessageBoxRequest& request) override {
    // No test here expects a box, so one fails the test, and the answer returned merely lets the
    // code go on.
    ADD_FAILURE() << "a message box: " << request.text;
    return ui::DialogResult::Ok;
  }
  void ReportError(const std::string& text) override { ADD_FAILURE() << "an error: " << text; }
  ui::MenuItem* ShowPopupMenu(ui::PopupMenu&, int, int) override { return nullptr; }
  [[noreturn]] void EndProcess(int) override { std::abort(); }

  // Declared before views_ and so destroyed after it: views still write to the log while they are
  // being taken down.
  Log log;

 private:
  std::map<const ui::Form*, std::unique_ptr<RecordingFormView>> views_;
};

// A panel holding a label with the panel's font, one with a font of its own, a nested
// panel with a label, and a button; a second button on the window; a running timer, a
// stopped one and a tray icon.
class Window : public ui::Form {
 public:
  explicit Window(ui::Application& app) : ui::Form(app, "Window") {
    panel = Make<ui::Panel>(this, "Panel");
    plain = Make<ui::Label>(panel, "Plain");
    own_font = Make<ui::Label>(panel, "OwnFont");
    // A font of its own stops inheritance here, which the font rows check by expecting no "OwnFont
    // Font" line.
    own_font->SetFont(ui::Font{"Georgia", 80});
    inner = Make<ui::Panel>(panel, "Inner");
    deep = Make<ui::Label>(inner, "Deep");
    button = Make<ui::Button>(panel, "Button");
    other = Make<ui::Button>(this, "Other");
    for (ui::Button* b : {button, other}) b->SetTabStop(true);
    // Panel comes first on the window and Button first within Panel, so Button takes the focus
    // when the window is first shown. The focus rows start from that state.
    button->SetTabOrder(0);
    panel->SetTabOrder(0);
    other->SetTabOrder(1);
    ticking = Make<ui::Timer>("Ticking");
    idle = Make<ui::Timer>("Idle");
    // Ticking is left enabled as made; only this timer is switched off, so building logs a start
    // for Ticking alone.
    idle->SetEnabled(false);
    tray = Make<ui::TrayIcon>("Tray");
  }
  ui::Panel *panel, *inner;
  ui::Label *plain, *own_font, *deep;
  ui::Button *button, *other;
  ui::Timer *ticking, *idle;
  ui::TrayIcon* tray;
};

class FormViewRoutingTest : public ::testing::Test {
 protected:
  FormViewRoutingTest() : app_(backend_) { window_ = app_.CreateForm<Window>(); }
  // The forms go while backend_ and app_ are both alive. A test may already have called
  // DestroyForms itself, so a second call has to be harmless.
  ~FormViewRoutingTest() override { app_.DestroyForms(); }

  // app_ is built on this backend, so the backend is declared first and outlives it.
  RecordingBackend backend_;
  ui::Application app_;
  Window* window_ = nullptr;
};

TEST_F(FormViewRoutingTest, BuildingMakesTheViewsInCreationOrderThenTheTimersAndTrays) {
  Log made;
  // Building also applies properties to every view. Those lines are dropped, except the window
  // becoming visible, whose place at the end matters: shown earlier, the window would appear half
  // built.
  for (const std::string& entry : backend_.log) {
    if (entry.rfind("make ", 0) == 0 || entry.rfind("in ", 0) == 0 ||
        entry.rfind("start ", 0) == 0 || entry == "Window Visible") {
      made.push_back(entry);
    }
  }
  // Each parent is made before its children, because a child's view is created inside the
  // parent's. Idle is missing from the starts because it is disabled.
  const Log expected = {"make Window", "in Window",     "make Panel",   "in Panel",
                        "make Plain",  "in Panel",      "make OwnFont", "in Panel",
                        "make Inner",  "in Inner",      "make Deep",    "in Panel",
                        "make Button", "in Window",     "make Other",   "start Ticking",
                        "make Tray",   "Window Visible"};  // the window's own view last
  EXPECT_EQ(made, expected);

  backend_.log.clear();
  app_.DestroyForms();
  // Both timers are stopped, including Idle, which was never started, so a backend's StopTimer
  // must accept a timer that is not running.
  const Log taken_down = {"gone Tray", "stop Ticking", "stop Idle"};
  Log gone;
  for (const std::string& entry : backend_.log) {
    if (entry.rfind("gone ", 0) == 0 || entry.rfind("stop ", 0) == 0) gone.push_back(entry);
  }
  EXPECT_EQ(gone, taken_down) << "the icons leave and the timers stop before the views go";
}

TEST_F(FormViewRoutingTest, EachChangeReachesTheViewsThatShowIt) {
  // One change and the exact lines it must cause. A null before means the row starts from the
  // freshly shown window.
  struct Row {
    const char* what;
    std::function<void(Window&)> before;  // not recorded
    std::function<void(Window&)> change;
    Log expected;
  };
  const ui::Font serif{"Serif", 12};
  // The lists are complete and ordered, so a surplus call fails a row just as a missing one does.
  // A font set on Panel passes through Inner to Deep but skips OwnFont. Hiding or disabling
  // Button, or the panel around it, logs the property first and then moves the focus to the
  // window. A new interval on the stopped timer logs "stop Idle", so it is told to stop again and
  // never to start.
  const std::vector<Row> rows = {
      {"a font on a panel reaches the children without a font of their own",
       nullptr,
       [serif](Window& w) { w.panel->SetFont(serif); },
       {"Panel Font", "Plain Font", "Inner Font", "Deep Font", "Button Font"}},
      {"a font on the window reaches every control without one, through the panels",
       nullptr,
       [serif](Window& w) { w.SetFont(serif); },
       {"Window Font", "Panel Font", "Plain Font", "Inner Font", "Deep Font", "Button Font",
        "Other Font"}},
      {"the focused button disabled puts the focus on the window",
       nullptr,
       [](Window& w) { w.button->SetEnabled(false); },
       {"Button Enabled", "Window focus"}},
      {"enabled again brings it back",
       [](Window& w) { w.button->SetEnabled(false); },
       [](Window& w) { w.button->SetEnabled(true); },
       {"Button Enabled", "Button focus"}},
      {"the focused button hidden puts the focus on the window",
       nullptr,
       [](Window& w) { w.button->SetVisible(false); },
       {"Button Visible", "Window focus"}},
      {"shown again brings it back",
       [](Window& w) { w.button->SetVisible(false); },
       [](Window& w) { w.button->SetVisible(true); },
       {"Button Visible", "Button focus"}},
      {"its panel hidden puts the focus on the window",
       nullptr,
       [](Window& w) { w.panel->SetVisible(false); },
       {"Panel Visible", "Window focus"}},
      {"its panel disabled puts the focus on the window",
       nullptr,
       [](Window& w) { w.panel->SetEnabled(false); },
       {"Panel Enabled", "Window focus"}},
      {"the focus moved goes with it",
       nullptr,
       [](Window& w) { w.SetActiveControl(w.other); },
       {"Other focus"}},
      {"a window-state change goes to the window-state hook only",
       nullptr,
       [](Window& w) { w.SetWindowState(true, false); },
       {"Window WindowState"}},
      {"a caption: the text, then the size that fits it",
       nullptr,
       [](Window& w) { w.plain->SetCaption("longer text"); },
       {"Plain Caption", "Plain Bounds"}},
      {"a new place", nullptr, [](Window& w) { w.deep->SetBounds(1, 2, 3, 4); }, {"Deep Bounds"}},
      {"a colour", nullptr, [](Window& w) { w.inner->SetColor(ui::colors::Red); }, {"Inner Color"}},
      {"a timer stopped",
       nullptr,
       [](Window& w) { w.ticking->SetEnabled(false); },
       {"stop Ticking"}},
      {"a timer started", nullptr, [](Window& w) { w.idle->SetEnabled(true); }, {"start Idle"}},
      {"a running timer's new interval starts afresh",
       nullptr,
       [](Window& w) { w.ticking->SetInterval(500); },
       {"start Ticking"}},
      {"a stopped timer's new interval starts nothing",
       nullptr,
       [](Window& w) { w.idle->SetInterval(500); },
       {"stop Idle"}},
      {"the tray's picture", nullptr, [](Window& w) { w.tray->SetIconIndex(1); }, {"picture Tray"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Every row gets its own backend, application and window, so a hidden panel or moved focus
    // from one row cannot affect the next.
    RecordingBackend backend;
    ui::Application app(backend);
    auto* window = app.CreateForm<Window>();
    window->Show();
    // The focus rows mean nothing unless Button holds the focus, so a wrong start ends the test
    // here.
    ASSERT_EQ(window->ActiveControl(), window->button);
    if (row.before) row.before(*window);
    // Drops the lines from building, showing and the row's preparation, leaving just those of the
    // change.
    backend.log.clear();
    row.change(*window);
    EXPECT_EQ(backend.log, row.expected);
    app.DestroyForms();
  }
}

// After a move to a screen of another resolution every control is laid out afresh, each
// property once, and the window itself is left as the system placed it.
TEST_F(FormViewRoutingTest, ReapplyingBringsEveryControlInLineAndLeavesTheWindow) {
  window_->Show();
  backend_.log.clear();
  backend_.ViewOf(*window_).ReapplyControls();
  std::map<std::string, int> applied;
  // Counting ignores the order between controls but still shows a property applied twice, as a 2.
  for (const std::string& entry : backend_.log) ++applied[entry];
  std::map<std::string, int> expected;
  // Seven controls with seven properties give 49 entries of one each. The window is not among
  // them, so a single "Window" line, a focus move or a window-state call would make the maps
  // differ.
  for (const char* control : {"Panel", "Plain", "OwnFont", "Inner", "Deep", "Button", "Other"}) {
    for (const char* what :
         {"Color", "Font", "Caption", "Bounds", "Checked", "Enabled", "Visible"}) {
      expected[std::string(control) + " " + what] = 1;
    }
  }
  EXPECT_EQ(applied, expected);
}

}  // namespace
