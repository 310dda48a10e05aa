#pragma once

#include <functional>
#include <memory>

#include "ui/controls.h"
#include "ui/form.h"
#include "ui/form_view_base.h"
#include "ui/win32/control_view.h"
#include "ui/win32/gdi_cache.h"
#include "ui/win32/tray_view.h"
#include "ui/win32/windows_api.h"

namespace ui::win32 {

// A realised form on screen: its top-level window, a window for every control, a system
// timer for every running timer and its notification-area icons. Passes the user's input
// back to the model: clicks to the controls, keys, closing and minimizing to the form.
class FormView : public FormViewBase {
 public:
  // owner: the window that owns this one (no taskbar button of its own, kept above it),
  // or nullptr. end_request: what a request from the system to end the program runs.
  FormView(Form& form, HWND owner, GdiCache& gdi, std::function<void()> end_request);
  ~FormView() override;

  HWND Window() const { return window_; }
  // The handle of the icon window of a tray icon of this form, or nullptr.
  HWND TrayWindow() const { return tray_window_; }
  // The window of the form or one of its controls, or nullptr.
  HWND WindowOf(const Control& control) const;

 private:
  class WindowView;

  std::unique_ptr<ControlViewBase> MakeControlView(Control& control,
                                                   ControlViewBase& parent) override;
  std::unique_ptr<TrayViewBase> MakeTrayView(TrayIcon& tray) override;
  // The system's timer of a timer: its id is the timer's place among the form's timers,
  // from 1, and its ticks come to the form's window.
  UINT_PTR TimerId(const Timer& timer) const;
  void StartTimer(Timer& timer) override;
  void StopTimer(Timer& timer) override;
  void Tick(UINT_PTR id);

  GdiCache& gdi_;
  HWND window_ = nullptr;
  HWND tray_window_ = nullptr;
};

}  // namespace ui::win32
