#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/controls.h"
#include "ui/form.h"
#include "ui/tray_icon.h"
#include "ui/win32/control_view.h"
#include "ui/win32/gdi_cache.h"
#include "ui/win32/tray_view.h"
#include "ui/win32/windows_api.h"

namespace ui::win32 {

// A realised form on screen: its top-level window, a view for every control, a system
// timer for every timer and its notification-area icons. Mirrors the model's changes and
// passes the user's input back to the model: clicks to the controls, keys, closing and
// minimizing to the form.
class FormView {
 public:
  // owner: the window that owns this one (no taskbar button of its own, kept above it),
  // or nullptr. end_request: what a request from the system to end the program runs.
  FormView(Form& form, HWND owner, GdiCache& gdi, std::function<void()> end_request);
  ~FormView();
  FormView(const FormView&) = delete;
  FormView& operator=(const FormView&) = delete;

  void Changed(Component& component, Property what);
  HWND Window() const;
  Form& Model() const { return form_; }
  // The handle of the icon window of a tray icon of this form, or nullptr.
  HWND TrayWindow() const;
  // The window of one of the form's controls, or nullptr.
  HWND WindowOf(const Control& control) const;

 private:
  class WindowView;

  // The realisation, as every backend does it.
  void Build();
  void TakeDown();
  void BuildChildren(Control& parent, ControlView& parent_view);
  // The control and those of its children that take their font from it.
  void ApplyFontToTree(Control& control);
  // The focus goes to the model's focused control while it is showing and enabled, else
  // to the window.
  void ShowFocus();

  // What is the system's own.
  std::unique_ptr<ControlView> MakeWindowView();
  std::unique_ptr<ControlView> MakeControlView(Control& control, ControlView& parent);
  std::unique_ptr<TrayView> MakeTrayView(TrayIcon& tray);
  // A fresh interval from now.
  void StartTimer(Timer& timer);
  void StopTimer(Timer& timer);
  // Only while the window is the active one: setting the focus would activate it.
  void FocusOn(ControlView& target);
  void Tick(UINT_PTR id);

  Form& form_;
  std::map<const Component*, std::unique_ptr<ControlView>> views_;  // the form's own too
  std::vector<Timer*> timers_;
  std::map<const Component*, std::unique_ptr<TrayView>> trays_;

  GdiCache& gdi_;
  HWND owner_;
  std::function<void()> end_request_;
  WindowView* window_ = nullptr;  // in views_
};

}  // namespace ui::win32
