#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ui/backend.h"
#include "ui/component_host.h"
#include "ui/form.h"
#include "ui/tray_icon.h"

namespace ui {

// The application object: owns the windows, runs the message loop and guards every event.
// Everything happens on one thread; handlers may pump messages, so events nest.
class Application final : public ComponentHost {
 public:
  explicit Application(Backend& backend);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Application& App() override { return *this; }
  Backend& GetBackend() const override { return backend_; }

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  // Builds a window of class F (its constructor makes the components), realises it on
  // screen unless it is put off (see RealisedAtCreation) and runs its create handler,
  // guarded. The first window created becomes the main window. An error while building
  // the window itself escapes to the caller.
  template <class F, class... Args>
  F* CreateForm(Args&&... args) {
    auto owned = std::make_unique<F>(*this, std::forward<Args>(args)...);
    F* form = owned.get();
    forms_.push_back(std::move(owned));
    try {
      if (RealisedAtCreation(*form)) Realise(*form);
    } catch (...) {
      forms_.pop_back();  // a window that could not be built is gone, unsaved
      throw;
    }
    form->SetCreated();
    Deliver([form] {
      if (form->OnCreate) form->OnCreate(form);
    });
    if (!main_form_) main_form_ = form;
    return form;
  }
  Form* MainForm() const override { return main_form_; }
  // Realises a window that was put off at its creation, as it stands now; the window
  // calls it as it is about to be shown (Show, ShowModal). Nothing for a window realised
  // already, one still being made (CreateForm decides for it), or once the windows are
  // destroyed. An error while building the window escapes to the caller.
  void RealiseForShowing(Form& form) override;

  // Shows the main window and serves events until a quit has been asked for and control
  // is back in this loop. Returns 0.
  int Run();
  // Marks the application as ending; the main loop stops once control is back in it.
  void Terminate() override { terminated_ = true; }
  bool Terminated() const { return terminated_; }

  // Dispatches every event already waiting, then returns.
  void ProcessMessages();
  // Blocks until an event arrives, one of handles is ready or timeout_ms has passed (no
  // timeout: until an event arrives), dispatches what is waiting, and returns.
  void WaitAndProcess(std::optional<std::uint32_t> timeout_ms,
                      std::span<const platform::WaitHandle> handles = {}) override;
  // The millisecond tick count: 32 bits, wrapping.
  std::uint32_t TickCount() const override;

  // Runs one event with the application's guard: an error escaping it is shown in the
  // error box and the program goes on. A LoopAbort passes through. This is how a failed
  // save (platform::ProfileWriteError) becomes the settings error box on every backend
  // (on an end the system asked for, the box's text goes to Backend::ReportError).
  void Deliver(const std::function<void()>& event) override;
  // The error box for an error message; once the system has asked the program to end,
  // the box's text goes where the system keeps the program's errors instead.
  void ShowException(const std::string& message);
  // A modal message box owned by the application.
  DialogResult MessageBox(const std::string& text, const std::string& caption,
                          MessageIcon icon = MessageIcon::None);

  // Destroys the windows as the program ends: hides them all, then runs the destroy
  // handler (guarded) of each whose create handler has run, and takes the window off the
  // screen, the last created first.
  void DestroyForms();
  // Ends the process at once with exit_code, destroying the windows first. Does not
  // return.
  [[noreturn]] void EndProcess(int exit_code);

  // The window whose modal display is innermost, if any.
  Form* ActiveModalForm() const override {
    return modal_stack_.empty() ? nullptr : modal_stack_.back();
  }
  // Whether user input may reach the controls of form now: not while a message box is
  // open, nor while another window is shown modally.
  bool FormTakesInput(const Form& form) const override;
  void BeginModal(Form& form) override;
  void EndModal(Form& form) override;

  // The main window has been minimized: every tray icon is told.
  void Minimized() override;
  void AddTrayIcon(TrayIcon& icon) override { tray_icons_.push_back(&icon); }
  void RemoveTrayIcon(TrayIcon& icon) override { std::erase(tray_icons_, &icon); }

  // Forwarded by components when a property changes.
  void Changed(Component& component, Property what) override;

 private:
  // A window is realised as it is created when it is visible or has something that works
  // while it is hidden (a timer, a tray icon). Any other is put off until it is first
  // shown: most runs never show the About window, and building its controls costs
  // start-up time.
  static bool RealisedAtCreation(const Form& form);
  void Realise(Form& form);
  // The way out when the system asks for it (a termination signal, the end of the
  // session, the display gone): as Exit, with no box on the way.
  [[noreturn]] void EndForTheSystem();

  Backend& backend_;
  std::string title_;
  std::vector<TrayIcon*> tray_icons_;  // before the forms, which hold them
  std::vector<std::unique_ptr<Form>> forms_;
  Form* main_form_ = nullptr;
  std::vector<Form*> modal_stack_;
  int open_message_boxes_ = 0;
  bool terminated_ = false;
  bool destroyed_ = false;
  bool ending_for_the_system_ = false;
};

// The error box's text: the message with a full stop added when it is not empty and its
// last byte comes after "." in the character table.
std::string ErrorBoxText(const std::string& message);

}  // namespace ui
