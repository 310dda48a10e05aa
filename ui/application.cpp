/*
 * Runs the program's life from the first window to the end of the process. Run keeps the backend
 * dispatching until the termination flag is set, while Deliver catches what handlers throw and
 * passes the text to ShowException. EndProcess has DestroyForms run the destroy handlers before
 * the backend ends the process. Since handlers can lead back into these methods, the state flags
 * are set before the calls that may do so.
 */
#include "ui/application.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace ui {

std::string ErrorBoxText(const std::string& message) {
  // Without the cast, a byte of 0x80 or more would be negative where char is signed and would get
  // no stop. "failed" gains one; "Done." and "Stop!" (33 against 46) stay as they are.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

Application::Application(Backend& backend) : backend_(backend) {
  backend_.SetEndRequestHandler([this] { EndForTheSystem(); });
}

// The handler captures this, so the backend must not keep it once this object is gone.
Application::~Application() { backend_.SetEndRequestHandler(nullptr); }

void Application::SetTitle(const std::string& title) {
  title_ = title;
  backend_.TitleChanged(title_);
}

bool Application::RealisedAtCreation(const Form& form) {
  if (form.Visible()) return true;
  return std::any_of(form.Components().begin(), form.Components().end(),
                     [](const auto& component) { return component->WorksWhileHidden(); });
}

void Application::Realise(Form& form) {
  for (const auto& component : form.Components()) {
    if (auto* tray = dynamic_cast<TrayIcon*>(component.get())) tray->WaitForNotificationArea();
  }
  // Set before the backend call, so that property changes made while the widgets are being built
  // already pass the check in Changed.
  form.SetRealised(true);
  try {
    backend_.FormRealised(form);
  } catch (...) {
    form.SetRealised(false);  // tried again when the window is next shown
    throw;
  }
}

void Application::RealiseForShowing(Form& form) {
  if (form.Realised() || !form.Created() || destroyed_) return;
  Realise(form);
}

int Application::Run() {
  if (main_form_) main_form_->Show();
  while (!terminated_) backend_.WaitAndProcess(std::nullopt, {});
  return 0;
}

void Application::ProcessMessages() { backend_.ProcessMessages(); }

void Application::WaitAndProcess(std::optional<std::uint32_t> timeout_ms,
                                 std::span<const platform::WaitHandle> handles) {
  backend_.WaitAndProcess(timeout_ms, handles);
}

std::uint32_t Application::TickCount() const { return backend_.TickCount(); }

void Application::Deliver(const std::function<void()>& event) {
  try {
    event();
  } catch (const LoopAbort&) {
    // Caught ahead of the catch-all, which would turn the unwinding into an error box and let the
    // loop go on.
    throw;
  } catch (const std::exception& error) {
    ShowException(error.what());
  } catch (...) {
    ShowException("Unknown error");
  }
}

void Application::ShowException(const std::string& message) {
  if (ending_for_the_system_) {
    backend_.ReportError(ErrorBoxText(message));
    return;
  }
  MessageBox(ErrorBoxText(message), title_, MessageIcon::Error);
}

DialogResult Application::MessageBox(const std::string& text, const std::string& caption,
                                     MessageIcon icon) {
  // A count, not a flag, because events served during one box may open another. The guard object
  // lowers it on an exception too; otherwise FormTakesInput would go on refusing input.
  ++open_message_boxes_;
  struct Closed {
    int& count;
    ~Closed() { --count; }
  } closed{open_message_boxes_};
  return backend_.MessageBox(MessageBoxRequest{text, caption, icon});
}

bool Application::FormTakesInput(const Form& form) const {
  const Form* modal = ActiveModalForm();
  return open_message_boxes_ == 0 && (modal == nullptr || modal == &form);
}

void Application::DestroyForms() {
  if (destroyed_) return;
  // Set first, so that a destroy handler calling EndProcess returns from here at once and goes on
  // to end the process, without running the handlers again.
  destroyed_ = true;
  for (auto& form : forms_) form->Hide();
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    Form& form = **it;
    if (form.Created()) {
      Deliver([&form] {
        if (form.OnDestroy) form.OnDestroy(&form);
      });
    }
    if (form.Realised()) backend_.FormDestroyed(form);
    form.SetRealised(false);
  }
}

void Application::EndProcess(int exit_code) {
  DestroyForms();
  backend_.EndProcess(exit_code);
  std::abort();  // a backend's EndProcess never comes back
}

void Application::EndForTheSystem() {
  // The program goes the way Exit goes: the windows are destroyed, so their handlers
  // save, and the exit code is 0. But a box on the way would hold the end until somebody
  // clicks, and at a shutdown or a log-off nobody will: the system would wait for the
  // program and then kill it.
  ending_for_the_system_ = true;
  EndProcess(0);
}

void Application::BeginModal(Form& form) {
  modal_stack_.push_back(&form);
  backend_.ModalChanged(ActiveModalForm());
}

void Application::EndModal(Form& form) {
  auto it = std::find(modal_stack_.begin(), modal_stack_.end(), &form);
  // The window need not be the innermost: if A opened before B and A ends first, B stays on top.
  if (it != modal_stack_.end()) modal_stack_.erase(it);
  backend_.ModalChanged(ActiveModalForm());
}

void Application::Minimized() {
  for (TrayIcon* icon : tray_icons_) icon->ApplicationMinimized();
}

void Application::Changed(Component& component, Property what) {
  if (component.Owner().Realised()) backend_.Changed(component, what);
}

}  // namespace ui
