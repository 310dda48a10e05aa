#pragma once

#include <map>
#include <memory>

#include "ui/backend.h"
#include "ui/component.h"
#include "ui/win32/gdi_cache.h"
#include "ui/win32/windows_api.h"

namespace ui::win32 {

class EventWait;
class FormView;

// The real windows on Windows: each form of the model becomes a top-level window of the
// system, its controls the system's controls (with the common controls' current look).
// Waits sleep in one system wait on the message queue, the sockets and the timeout.
class Win32Backend : public Backend {
 public:
  Win32Backend();
  ~Win32Backend() override;
  Win32Backend(const Win32Backend&) = delete;
  Win32Backend& operator=(const Win32Backend&) = delete;

  void FormRealised(Form& form) override;
  void FormDestroyed(Form& form) override;
  void Changed(Component& component, Property what) override;
  void ModalChanged(Form* innermost) override;

  std::uint32_t TickCount() override;
  void ProcessMessages() override;
  void WaitAndProcess(std::optional<std::uint32_t> timeout_ms,
                      std::span<const platform::WaitHandle> handles) override;

  DialogResult MessageBox(const MessageBoxRequest& request) override;
  void ReportError(const std::string& text) override;
  MenuItem* ShowPopupMenu(PopupMenu& menu, int x, int y) override;
  bool NotificationAreaPresent() override;
  void WaitForNotificationArea(std::uint32_t timeout_ms) override;
  [[noreturn]] void EndProcess(int exit_code) override;

  // The window of a realised form, or nullptr; for tests of the windows.
  HWND WindowOf(const Form& form) const;
  // The window of a realised control, or nullptr; for tests of the windows.
  HWND WindowOf(const Control& control) const;

 private:
  // The window the program's message boxes and menus belong to: the innermost modal
  // window, else the first form's window while it is on screen; nullptr for none.
  HWND ForegroundFormWindow() const;

  GdiCache gdi_;
  std::unique_ptr<EventWait> event_wait_;
  std::map<const Form*, std::unique_ptr<FormView>> views_;
  const Form* first_form_ = nullptr;
  Form* modal_ = nullptr;
};

}  // namespace ui::win32
