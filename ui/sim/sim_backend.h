#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ui/backend.h"

// The simulation backend: the program's own handlers on a virtual clock, with the user's
// input scripted in advance. A test (see tests/app/program_fixture.h) does, in this order:
//
//   SimBackend sim;                    // the clock starts at 0 ms
//   ui::Application app(sim);
//   sim.At(100, [] { Form1->Button1->UserClick(); });   // what the user does, and when
//   sim.AnswerNextBox(DialogResult::Ok);                // the next message box's answer
//   RunResult result = sim.Run([&] { return VesmoMain(app, services); }, 400'000);
//   // result.reason: why it stopped (TimeUp, Exited, UnexpectedBox, ...); then read
//   // sim.Boxes(), sim.Captions() and the fake services' records.
//
// Timers, the run's waits and nested loops (a run, a modal window, a message box) all run
// on the one clock; a box or menu that nothing answers ends the run instead of waiting.

namespace ui {
class MenuItem;
class PopupMenu;
class Timer;
}  // namespace ui

namespace ui::sim {

// Why a simulated program stopped running.
enum class EndReason {
  Returned,        // the program's main function returned
  Exited,          // the program ended its process
  TimeUp,          // the clock reached the end of the scripted time
  Stalled,         // events kept coming without the clock moving: the program spins
  UnexpectedBox,   // a message box appeared that the test had not scripted an answer for
  UnexpectedMenu,  // a popup menu opened that the test had not scripted a choice for
};

std::ostream& operator<<(std::ostream& out, EndReason reason);

class SimulationEnded : public LoopAbort {
 public:
  SimulationEnded(EndReason reason, std::string detail, int exit_code = 0)
      : reason(reason), detail(std::move(detail)), exit_code(exit_code) {}
  std::string What() const override { return detail; }
  EndReason reason;
  std::string detail;
  int exit_code;
};

struct BoxShown {
  std::uint64_t at_ms;
  MessageBoxRequest request;
};

// An error's text put where the system keeps a program's errors.
struct ErrorReported {
  std::uint64_t at_ms;
  std::string text;
};

struct CaptionChange {
  std::uint64_t at_ms;
  std::string control;
  std::string caption;
};

struct MenuShown {
  std::uint64_t at_ms;
  std::string menu;
  int x, y;
};

struct PictureChange {
  std::uint64_t at_ms;
  int index;
};

// A window shown or brought to the front.
struct WindowFronted {
  std::uint64_t at_ms;
  std::string form;
};

// A window realised: its widgets made, as a real backend makes them.
struct WindowRealised {
  std::uint64_t at_ms;
  std::string form;
};

struct RunResult {
  EndReason reason = EndReason::Returned;
  int exit_code = 0;
  std::string detail;
};

// Runs the program on a virtual clock. Tests schedule what the user does at virtual times,
// script the answers to message boxes in advance, and read what happened afterwards.
// Nothing sleeps: waiting moves the clock straight to the next event.
class SimBackend : public Backend {
 public:
  // start_tick: the tick count at virtual time 0, to test the 32-bit wrap.
  explicit SimBackend(std::uint32_t start_tick = 0) : start_tick_(start_tick) {}

  // Virtual milliseconds since the simulation began.
  std::uint64_t Now() const { return now_ms_; }

  // Runs action at virtual time at_ms as an event of its own (a click, a check).
  void At(std::uint64_t at_ms, std::function<void()> action);
  // The times of the actions scheduled with At() that have not run, for instance because
  // the program ended first; they are forgotten once taken.
  std::vector<std::uint64_t> TakeActionsNotRun();
  // The next message box is answered with result after delay_ms of virtual time, during
  // which events go on being served as in any modal loop.
  void AnswerNextBox(DialogResult result = DialogResult::Ok, std::uint64_t delay_ms = 0);
  const std::vector<BoxShown>& Boxes() const { return boxes_; }
  // What went to the system's record of errors, in order (standing in for standard error
  // or the event log).
  const std::vector<ErrorReported>& ErrorsReported() const { return errors_reported_; }
  // The next popup menu is closed after delay_ms of virtual time by choosing the item of
  // that name, or by dismissing it when the name is empty. Events go on meanwhile.
  void ChooseFromNextMenu(std::string item, std::uint64_t delay_ms = 0);
  const std::vector<MenuShown>& Menus() const { return menus_; }
  const std::vector<WindowFronted>& Fronted() const { return fronted_; }
  // Every window realised, in order.
  const std::vector<WindowRealised>& Realised() const { return realised_; }
  // Every picture a tray icon was switched to, in order.
  const std::vector<PictureChange>& TrayPictures() const { return tray_pictures_; }
  // Whether the desktop has a notification area now (it has one unless a test says not).
  void SetNotificationArea(bool present) { notification_area_ = present; }
  // The system asks the program to end (a termination signal, the display gone), as a
  // real backend reports it between events.
  void SystemAsksToEnd() { RequestEnd(); }
  // Every caption set on a control of a realised window, in order.
  const std::vector<CaptionChange>& Captions() const { return captions_; }

  // Runs program until it returns or ends its process, or the clock reaches until_ms.
  RunResult Run(const std::function<int()>& program, std::uint64_t until_ms);
  // Serves events until the clock reaches until_ms (for tests that drive the model
  // directly rather than a whole program).
  RunResult RunEventsUntil(std::uint64_t until_ms);

  // Backend
  void FormRealised(Form& form) override;
  void FormDestroyed(Form& form) override;
  void Changed(Component& component, Property what) override;
  std::uint32_t TickCount() override;
  void ProcessMessages() override;
  void WaitAndProcess(std::optional<std::uint32_t> timeout_ms,
                      std::span<const platform::WaitHandle> handles) override;
  DialogResult MessageBox(const MessageBoxRequest& request) override;
  void ReportError(const std::string& text) override;
  MenuItem* ShowPopupMenu(PopupMenu& menu, int x, int y) override;
  bool NotificationAreaPresent() override { return notification_area_; }
  [[noreturn]] void EndProcess(int exit_code) override;

 private:
  struct Answer {
    DialogResult result;
    std::uint64_t delay_ms;
  };
  struct MenuChoice {
    std::string item;
    std::uint64_t delay_ms;
  };
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // due time, order of scheduling

  void Schedule(std::uint64_t due_ms, std::function<void()> action);
  void StartTimer(Timer& timer);
  void ScheduleTick(Timer& timer, std::uint64_t generation);
  bool RunOneDueEvent();
  void CountStepWithoutTimePassing();
  // Serves events, as a modal loop does, until the clock has moved on by delay_ms.
  void ServeFor(std::uint64_t delay_ms);

  std::uint32_t start_tick_;
  std::uint64_t now_ms_ = 0;
  std::uint64_t end_ms_ = 0;
  std::uint64_t next_seq_ = 0;
  std::uint64_t steps_without_time_passing_ = 0;
  std::map<Key, std::function<void()>> queue_;
  std::map<std::uint64_t, std::uint64_t> actions_not_run_;  // order of scheduling: due time
  std::map<Timer*, std::uint64_t> timer_generation_;
  std::deque<Answer> answers_;
  std::vector<BoxShown> boxes_;
  std::vector<ErrorReported> errors_reported_;
  std::vector<CaptionChange> captions_;
  std::deque<MenuChoice> menu_choices_;
  std::vector<MenuShown> menus_;
  std::vector<WindowFronted> fronted_;
  std::vector<WindowRealised> realised_;
  std::vector<PictureChange> tray_pictures_;
  bool notification_area_ = true;
};

}  // namespace ui::sim
