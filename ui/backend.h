#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/wait_handle.h"
#include "ui/types.h"

namespace ui {

class Component;
class Form;
class MenuItem;
class PopupMenu;

enum class MessageIcon { None, Error, Information };
enum class DialogResult { Ok = 1, Cancel = 2 };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
};

// Thrown through every loop and handler guard to unwind the program at once: the
// simulation uses it to end a scripted run or an ended process. Handlers that catch
// errors must catch std::exception only, so this always gets through.
class LoopAbort {
 public:
  virtual ~LoopAbort() = default;
  virtual std::string What() const = 0;
};

// What brings the model to life: real windows, or a simulation on a virtual clock.
class Backend {
 public:
  virtual ~Backend() = default;

  // A window has been built: make its widgets (and start its enabled timers, show its
  // tray icon). Its create handler runs right after.
  virtual void FormRealised(Form& form) = 0;
  // The window is being destroyed at program end: take its widgets away (the tray icon
  // leaves the notification area).
  virtual void FormDestroyed(Form& form) = 0;
  // A property of a component of a realised window changed.
  virtual void Changed(Component& component, Property what) = 0;
  virtual void TitleChanged(const std::string& /*title*/) {}
  // A window's modal display began or ended; innermost is the window whose modal display
  // is now innermost, if any: the others take no input meanwhile.
  virtual void ModalChanged(Form* /*innermost*/) {}

  virtual std::uint32_t TickCount() = 0;
  // Dispatches every event already waiting, then returns.
  virtual void ProcessMessages() = 0;
  // Blocks until an event arrives, one of handles is ready or the timeout has passed,
  // then dispatches what is waiting.
  virtual void WaitAndProcess(std::optional<std::uint32_t> timeout_ms,
                              std::span<const platform::WaitHandle> handles) = 0;

  // Shows a modal message box and returns the button the user chose.
  virtual DialogResult MessageBox(const MessageBoxRequest& request) = 0;
  // Puts an error's text where the system keeps a program's errors, for an end that
  // nobody is there to answer a box for.
  virtual void ReportError(const std::string& text) = 0;

  // Shows menu at x, y on the screen until the user chooses an item or dismisses it, and
  // returns the item chosen, if any. Events go on being served meanwhile.
  virtual MenuItem* ShowPopupMenu(PopupMenu& menu, int x, int y) = 0;

  // Whether a notification area is there to take an icon.
  virtual bool NotificationAreaPresent() { return true; }
  // Sleeps until a notification area may have appeared or timeout_ms has passed, serving
  // events meanwhile.
  virtual void WaitForNotificationArea(std::uint32_t timeout_ms) { WaitAndProcess(timeout_ms, {}); }

  // Ends the process with exit_code; the windows are already destroyed.
  [[noreturn]] virtual void EndProcess(int exit_code) = 0;

  // What to run when the system asks the program to end (a termination signal, the
  // display gone, the end of the session): the application object's way out for an end
  // the user did not ask for. A backend calls it on the user-interface thread, between
  // events.
  void SetEndRequestHandler(std::function<void()> handler) { end_request_ = std::move(handler); }

 protected:
  void RequestEnd() {
    if (end_request_) end_request_();
  }

 private:
  std::function<void()> end_request_;
};

}  // namespace ui
