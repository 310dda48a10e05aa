#pragma once

#include <QApplication>
#include <map>
#include <memory>

#include "ui/backend.h"

namespace ui::qt {

class EndRequestWatcher;
class EventWait;
class FormView;
class ModalGuard;
class NotificationAreaWatch;

// The real windows: each form of the model becomes a Qt window, its controls Qt
// widgets. Waits sleep in Qt's event loop until an event, a socket or the timeout.
class QtBackend : public Backend {
 public:
  // Owns the Qt application object; argc and argv must outlive the backend.
  QtBackend(int& argc, char** argv);
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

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

 private:
  // The window of a realised form, or nullptr.
  FormView* ViewOf(const Form& form) const;

  std::unique_ptr<QApplication> application_;
  std::unique_ptr<EventWait> event_wait_;
  std::unique_ptr<EndRequestWatcher> end_request_watcher_;
  // Set once the display connection is lost: nothing may be drawn or shown any more.
  bool display_gone_ = false;
  std::unique_ptr<ModalGuard> modal_guard_;
  std::unique_ptr<NotificationAreaWatch> notification_area_;
  std::map<const Form*, std::unique_ptr<FormView>> views_;
};

}  // namespace ui::qt
