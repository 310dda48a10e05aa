#pragma once

#include <map>
#include <memory>
#include <vector>

#include "ui/component.h"
#include "ui/control_view_base.h"
#include "ui/tray_view_base.h"

namespace ui {

class Form;
class Timer;
class TrayIcon;

// A realised window as every backend builds it: a view for the form and for each of its
// controls, made in creation order; the form's timers and tray icons, found in one scan;
// and the model's changes routed to them. A backend adds only what is its own: making the
// views, running a timer.
class FormViewBase {
 public:
  virtual ~FormViewBase() = default;
  FormViewBase(const FormViewBase&) = delete;
  FormViewBase& operator=(const FormViewBase&) = delete;

  // A property of the form or one of its components changed.
  void Changed(Component& component, Property what);
  Form& Model() const { return form_; }

 protected:
  explicit FormViewBase(Form& form) : form_(form) {}

  // Makes the views of the controls in window, the view of the form's own window that
  // the backend made, and starts the enabled timers; called once by the backend's
  // constructor. A window that cannot be built leaves nothing behind: the error escapes
  // after TakeDown.
  void Build(std::unique_ptr<ControlViewBase> window);
  // The tray icons leave, the timers stop and the views go; called by the backend's
  // destructor, before it takes its window away.
  void TakeDown();
  // The focus goes to the model's focused control while it is showing and enabled, else
  // to the window.
  void ShowFocus();
  // Brings every control's view in line with the whole model again (its window moved to
  // a screen of another resolution, say).
  void ReapplyControls();
  // The view of the form or of one of its controls, or nullptr.
  ControlViewBase* ViewOf(const Control& control) const;
  // The form's timers in the order of its components.
  const std::vector<Timer*>& Timers() const { return timers_; }

  // The view of control, a child of parent's view.
  virtual std::unique_ptr<ControlViewBase> MakeControlView(Control& control,
                                                           ControlViewBase& parent) = 0;
  virtual std::unique_ptr<TrayViewBase> MakeTrayView(TrayIcon& tray) = 0;
  // Starts a fresh interval from now; a tick is delivered as an event of its own.
  virtual void StartTimer(Timer& timer) = 0;
  virtual void StopTimer(Timer& timer) = 0;

 private:
  void BuildChildren(Control& parent, ControlViewBase& parent_view);
  // The control and those of its children that take their font from it.
  void ApplyFontToTree(Control& control);

  Form& form_;
  std::map<const Component*, std::unique_ptr<ControlViewBase>> views_;  // the form's own too
  std::vector<Timer*> timers_;
  std::map<const Component*, std::unique_ptr<TrayViewBase>> trays_;
};

}  // namespace ui
