/*
 * Plays a program's events on a virtual clock that jumps straight to the next due time. Timer
 * ticks and scripted user actions share one queue, and WaitAndProcess both moves the clock and
 * runs what has come due. Message boxes and popup menus take their scripted replies in order and
 * serve the same queue while open, so event handling nests. A run that does not return by itself
 * ends with an exception, which Run turns into a result.
 */
#include "ui/sim/sim_backend.h"

#include <algorithm>
#include <limits>

#include "ui/application.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace ui::sim {
namespace {
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
// More events or empty waits than this without the clock moving: the program spins.
constexpr std::uint64_t kBusyLoopLimit = 1'000'000;
}  // namespace

void SimBackend::Schedule(std::uint64_t due_ms, std::function<void()> action) {
  // The sequence number keeps keys unique and makes events with the same due time run in the order
  // they were scheduled.
  queue_.emplace(Key{due_ms, next_seq_++}, std::move(action));
}

std::ostream& operator<<(std::ostream& out, EndReason reason) {
  switch (reason) {
    case EndReason::Returned:
      return out << "Returned";
    case EndReason::Exited:
      return out << "Exited";
    case EndReason::TimeUp:
      return out << "TimeUp";
    case EndReason::Stalled:
      return out << "Stalled";
    case EndReason::UnexpectedBox:
      return out << "UnexpectedBox";
    case EndReason::UnexpectedMenu:
      return out << "UnexpectedMenu";
  }
  return out << "EndReason(" << static_cast<int>(reason) << ")";
}

void SimBackend::At(std::uint64_t at_ms, std::function<void()> action) {
  // Schedule takes this same number next, so nothing may be scheduled between the two.
  const std::uint64_t seq = next_seq_;
  actions_not_run_[seq] = at_ms;
  Schedule(at_ms, [this, seq, action = std::move(action)] {
    // Erased first, so an action that ends the simulation by an exception still counts as run.
    actions_not_run_.erase(seq);
    action();
  });
}

std::vector<std::uint64_t> SimBackend::TakeActionsNotRun() {
  std::vector<std::uint64_t> times;
  for (const auto& [seq, at_ms] : actions_not_run_) times.push_back(at_ms);
  actions_not_run_.clear();
  return times;
}

void SimBackend::ChooseFromNextMenu(std::string item, std::uint64_t delay_ms) {
  menu_choices_.push_back(MenuChoice{std::move(item), delay_ms});
}

void SimBackend::AnswerNextBox(DialogResult result, std::uint64_t delay_ms) {
  answers_.push_back(Answer{result, delay_ms});
}

RunResult SimBackend::Run(const std::function<int()>& program, std::uint64_t until_ms) {
  // The limit is an absolute time and the clock is not reset: after a run that used up 1000 ms, a
  // second one to 1500 covers 500 ms more.
  end_ms_ = until_ms;
  try {
    return RunResult{EndReason::Returned, program(), {}};
  } catch (const SimulationEnded& ended) {
    return RunResult{ended.reason, ended.exit_code, ended.detail};
  }
}

RunResult SimBackend::RunEventsUntil(std::uint64_t until_ms) {
  return Run(
      [this] {
        for (;;) WaitAndProcess(std::nullopt, {});
        return 0;
      },
      until_ms);
}

void SimBackend::StartTimer(Timer& timer) {
  // Raised for a disabled timer too: a queued tick is not removed, but its old generation shows it
  // to be stale.
  const std::uint64_t generation = ++timer_generation_[&timer];
  if (timer.Enabled()) ScheduleTick(timer, generation);
}

void SimBackend::ScheduleTick(Timer& timer, std::uint64_t generation) {
  // An interval of 0 counts as 1 ms, otherwise ticks would keep coming due without the clock
  // moving.
  const std::uint64_t interval = std::max<std::uint32_t>(timer.Interval(), 1);
  Schedule(now_ms_ + interval, [this, &timer, generation] {
    if (timer_generation_[&timer] != generation) return;  // stopped or restarted since
    // The next interval runs from now, also while this tick's handler is still busy.
    ScheduleTick(timer, generation);
    // The next tick is already queued here, so a handler that stops or restarts the timer voids it
    // by raising the generation.
    timer.Tick();
  });
}

void SimBackend::FormRealised(Form& form) {
  realised_.push_back(WindowRealised{now_ms_, form.Name()});
  for (const auto& component : form.Components()) {
    if (auto* timer = dynamic_cast<Timer*>(component.get())) StartTimer(*timer);
  }
}

void SimBackend::FormDestroyed(Form& form) {
  for (const auto& component : form.Components()) {
    // Queued ticks hold a reference to the timer, and the raised generation makes them return
    // before they use it. The counter stays in the map, so a later timer at the same address
    // counts on from it.
    if (auto* timer = dynamic_cast<Timer*>(component.get())) ++timer_generation_[timer];
  }
}

void SimBackend::Changed(Component& component, Property what) {
  if (what == Property::Caption) {
    if (auto* control = dynamic_cast<Control*>(&component)) {
      captions_.push_back(CaptionChange{now_ms_, control->Name(), control->Caption()});
    }
  }
  if (what == Property::IconIndex) {
    if (auto* icon = dynamic_cast<TrayIcon*>(&component)) {
      tray_pictures_.push_back(PictureChange{now_ms_, icon->IconIndex()});
    }
  }
  if (what == Property::Visible) {
    auto* form = dynamic_cast<Form*>(&component);
    if (form && form->Visible()) fronted_.push_back(WindowFronted{now_ms_, form->Name()});
  }
  if (what != Property::TimerState) return;
  if (auto* timer = dynamic_cast<Timer*>(&component)) StartTimer(*timer);
}

// Wraps at 32 bits: with a start tick of 4294967040 the count is 0 after 256 ms.
std::uint32_t SimBackend::TickCount() { return start_tick_ + static_cast<std::uint32_t>(now_ms_); }

void SimBackend::CountStepWithoutTimePassing() {
  if (++steps_without_time_passing_ > kBusyLoopLimit) {
    throw SimulationEnded(EndReason::Stalled, "the program spins without time passing");
  }
}

bool SimBackend::RunOneDueEvent() {
  if (queue_.empty() || queue_.begin()->first.first > now_ms_) return false;
  CountStepWithoutTimePassing();
  // Taken off the queue before it runs, since the action may open a box whose own loop comes back
  // here and would run it again.
  auto action = std::move(queue_.begin()->second);
  queue_.erase(queue_.begin());
  action();
  return true;
}

void SimBackend::ProcessMessages() {
  while (RunOneDueEvent()) {
  }
}

void SimBackend::WaitAndProcess(std::optional<std::uint32_t> timeout_ms,
                                std::span<const platform::WaitHandle> /*handles*/) {
  if (RunOneDueEvent()) {
    ProcessMessages();
    return;
  }
  // The clock goes to the earlier of the next event and the timeout: at 100 with an event due at
  // 250, a timeout of 50 stops at 150 with nothing run. A target equal to end_ms_ is still served.
  std::uint64_t target = queue_.empty() ? kNever : queue_.begin()->first.first;
  if (timeout_ms) target = std::min(target, now_ms_ + *timeout_ms);
  // Nothing will ever happen again: the program idles to the end of the scripted time.
  if (target > end_ms_) {
    now_ms_ = end_ms_;
    throw SimulationEnded(EndReason::TimeUp, "end of the scripted time");
  }
  if (target > now_ms_) {
    steps_without_time_passing_ = 0;
  } else {
    CountStepWithoutTimePassing();  // a wait that ends at once, again and again, spins
  }
  now_ms_ = target;
  ProcessMessages();
}

DialogResult SimBackend::MessageBox(const MessageBoxRequest& request) {
  boxes_.push_back(BoxShown{now_ms_, request});
  if (answers_.empty()) {
    throw SimulationEnded(EndReason::UnexpectedBox, "unexpected message box: " + request.text);
  }
  // Taken before events are served, so a box opened by one of them gets the next answer.
  const Answer answer = answers_.front();
  answers_.pop_front();
  // The box is a modal loop of its own: timers and other events go on meanwhile.
  ServeFor(answer.delay_ms);
  return answer.result;
}

void SimBackend::ReportError(const std::string& text) {
  errors_reported_.push_back(ErrorReported{now_ms_, text});
}

MenuItem* SimBackend::ShowPopupMenu(PopupMenu& menu, int x, int y) {
  menus_.push_back(MenuShown{now_ms_, menu.Name(), x, y});
  if (menu_choices_.empty()) {
    throw SimulationEnded(EndReason::UnexpectedMenu, "unexpected menu: " + menu.Name());
  }
  const MenuChoice choice = menu_choices_.front();
  menu_choices_.pop_front();
  ServeFor(choice.delay_ms);
  // Submenus are not searched, and a name that matches no item has the same result as a dismissal.
  for (MenuItem* item : menu.items) {
    if (item->Name() == choice.item) return item;
  }
  return nullptr;
}

void SimBackend::ServeFor(std::uint64_t delay_ms) {
  // A wait returns at the next event, so a delay of 300 ms with an event every 100 ms takes three
  // waits. A nested box may carry the clock past the end, which finishes the loop too.
  const std::uint64_t until = now_ms_ + delay_ms;
  while (now_ms_ < until) WaitAndProcess(static_cast<std::uint32_t>(until - now_ms_), {});
}

void SimBackend::EndProcess(int exit_code) {
  throw SimulationEnded(EndReason::Exited, "process ended", exit_code);
}

}  // namespace ui::sim
