#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/component.h"
#include "ui/component_host.h"

namespace ui {

enum class CloseAction { None, Hide, Free, Minimize };

enum class ModalResult { None = 0, Ok = 1, Cancel = 2 };

enum class BorderStyle {
  Single,  // fixed frame, title bar with system menu, minimize and maximize
  Dialog,  // fixed dialog frame, title bar with only a close button
};

// A top-level window. Its components are made with Make<>() in creation order (a later
// control lies above an earlier one) and live as long as the form.
class Form : public Control {
 public:
  // host: the application object the window lives in.
  Form(ComponentHost& host, std::string name);
  ~Form() override;

  Application& App() const { return host_.App(); }
  ComponentHost& Host() const { return host_; }
  ControlKind Kind() const override { return ControlKind::Form; }

  template <class T, class... Args>
  T* Make(Args&&... args) {
    auto owned = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T* raw = owned.get();
    components_.push_back(std::move(owned));
    return raw;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  // The window grows or shrinks at its bottom edge; the top-left corner stays.
  void SetClientHeight(int height);

  BorderStyle border_style = BorderStyle::Single;
  std::string icon;  // resource name of the window's icon, empty for none

  NotifyEvent OnCreate;
  NotifyEvent OnDestroy;
  std::function<void(Object* sender, CloseAction& action)> OnClose;

  // Makes the window visible and brings it to the front.
  void Show();
  void Hide();
  // Asks the window to close: runs OnClose; a modal window then ends its modal display,
  // the main window asks the application to quit, any other window hides.
  void Close();
  // Shows the window modally and returns when it has been closed. The other windows take
  // no input meanwhile.
  ModalResult ShowModal();
  bool IsModal() const { return modal_; }
  void SetModalResult(ModalResult result) { modal_result_ = result; }

  // The user asked the window to close (title-bar close button, Alt+F4, system menu).
  void UserClose();

  // The keyboard, as every desktop handles it in a window. The backend reports keys and
  // clicks that move the focus, and draws the focus where the model says.
  //
  // The control with the keyboard focus, or none. It keeps the focus when it is disabled
  // or hidden (the keys then do nothing there), until the user moves on.
  Control* ActiveControl() const { return active_control_; }
  void SetActiveControl(Control* control);
  // Every control of the window in keyboard order: each parent's controls by their tab
  // order, a container's own controls right after it.
  std::vector<Control*> TabOrderList() const;
  // Moves the focus to the next (or previous) tab stop that can take it, wrapping round.
  // A radio group is one stop: only its checked button is a tab stop.
  void FocusNext(bool backward);
  // A key pressed while the window is active. Tab and Shift+Tab move the focus; in a
  // radio group the arrows check the previous or next button of the group, wrapping,
  // and never leave it; Space presses the focused control, Enter a focused push button.
  void UserKey(Key key);

  // Minimized, the window keeps its place for when it comes back. Whether the program
  // has a taskbar button for it is a state of its own: a tray icon takes it away.
  bool Minimized() const { return minimized_; }
  bool InTaskbar() const { return in_taskbar_; }
  void SetWindowState(bool minimized, bool in_taskbar);
  // The user minimized the window (title-bar button, window menu, taskbar button).
  void UserMinimize();

  // Whether the window's create handler has been started. A window ended before that has
  // loaded nothing, so its destroy handler does not run: it would save a blank window.
  bool Created() const { return created_; }
  void SetCreated() { created_ = true; }

  // Whether the window has been realised by the backend (changes are reported to it).
  bool Realised() const { return realised_; }
  void SetRealised(bool realised) { realised_ = realised; }

 private:
  ComponentHost& host_;
  std::vector<std::unique_ptr<Component>> components_;
  void MoveWithinRadioGroup(bool backward);

  Control* active_control_ = nullptr;
  bool modal_ = false;
  ModalResult modal_result_ = ModalResult::None;
  bool realised_ = false;
  bool created_ = false;
  bool minimized_ = false;
  bool in_taskbar_ = true;
};

}  // namespace ui
