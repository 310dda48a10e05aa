#pragma once

#include <functional>
#include <map>
#include <memory>

#include "ui/controls.h"
#include "ui/form.h"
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

  void TakeDown();
  void BuildChildren(Control& parent, HWND parent_window);
  void ApplyFontToTree(Control& control);
  // Puts the system's focus where the model has it, while the window is the active one.
  void ShowFocus();
  void RestartTimer(Timer& timer);
  void Tick(UINT_PTR id);

  Form& form_;
  GdiCache& gdi_;
  std::unique_ptr<WindowView> window_;
  std::map<const Component*, std::unique_ptr<ControlView>> views_;  // the controls'
  std::map<UINT_PTR, Timer*> timers_;                               // by timer id
  std::map<const Component*, std::unique_ptr<TrayView>> trays_;
};

}  // namespace ui::win32
