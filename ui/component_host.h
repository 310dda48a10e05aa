#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/wait_handle.h"
#include "ui/types.h"

namespace ui {

class Application;
class Backend;
class Component;
class Form;
class TrayIcon;

// What a window and its components need from the application object that holds them.
// Application implements it; the components see only this, so that the model's parts do
// not depend on the object built over them.
class ComponentHost {
 public:
  // The whole application object, for the handlers.
  virtual Application& App() = 0;
  virtual Backend& GetBackend() const = 0;

  // A property of a component changed: the backend is told once its window is realised.
  virtual void Changed(Component& component, Property what) = 0;
  // Runs one event under the application's guard (see Application::Deliver).
  virtual void Deliver(const std::function<void()>& event) = 0;

  virtual Form* MainForm() const = 0;
  virtual void RealiseForShowing(Form& form) = 0;
  virtual void Terminate() = 0;
  // The main window has been minimized.
  virtual void Minimized() = 0;

  virtual Form* ActiveModalForm() const = 0;
  virtual bool FormTakesInput(const Form& form) const = 0;
  virtual void BeginModal(Form& form) = 0;
  virtual void EndModal(Form& form) = 0;

  virtual void AddTrayIcon(TrayIcon& icon) = 0;
  virtual void RemoveTrayIcon(TrayIcon& icon) = 0;

  virtual std::uint32_t TickCount() const = 0;
  virtual void WaitAndProcess(std::optional<std::uint32_t> timeout_ms,
                              std::span<const platform::WaitHandle> handles) = 0;

 protected:
  ~ComponentHost() = default;
};

}  // namespace ui
