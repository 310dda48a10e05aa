/*
 * Carries user actions and state changes to the handlers. UserClick on a button or box first
 * checks that input is accepted, then moves the focus, and runs the click inside Deliver so that
 * an error is caught there. SetChecked called from code runs OnClick without that guard of its
 * own.
 */
#include "ui/controls.h"

#include "ui/form.h"

namespace ui {

void Button::UserClick() {
  if (!AcceptsInput()) return;
  Owner().SetActiveControl(this);
  Host().Deliver([this] {
    if (OnClick) OnClick(this);
  });
}

void CheckBox::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Notify(Property::Checked);
  if (OnClick) OnClick(this);
}

void CheckBox::UserClick() {
  if (!AcceptsInput()) return;
  Owner().SetActiveControl(this);
  Host().Deliver([this] { SetChecked(!checked_); });
}

void RadioButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  SetTabStop(checked_);
  Notify(Property::Checked);
  // Ends the recursion: with A checked, checking B calls SetChecked(false) on A, which notifies
  // and stops here, so only B runs OnClick.
  if (!checked_) return;
  if (Parent()) {
    for (Control* sibling : Parent()->Children()) {
      if (sibling->Kind() == ControlKind::RadioButton && sibling != this) {
        static_cast<RadioButton*>(sibling)->SetChecked(false);
      }
    }
  }
  if (OnClick) OnClick(this);
}

void RadioButton::UserClick() {
  if (!AcceptsInput()) return;
  Owner().SetActiveControl(this);
  Host().Deliver([this] { SetChecked(true); });
}

void MenuItem::UserClick() {
  if (IsSeparator()) return;
  Host().Deliver([this] {
    if (OnClick) OnClick(this);
  });
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Notify(Property::TimerState);
}

void Timer::SetInterval(std::uint32_t interval_ms) {
  if (interval_ms == interval_ms_) return;
  interval_ms_ = interval_ms;
  Notify(Property::TimerState);
}

void Timer::Tick() {
  // A tick arriving after the timer was disabled is dropped.
  if (!enabled_ || !OnTimer) return;
  Host().Deliver([this] { OnTimer(this); });
}

}  // namespace ui
