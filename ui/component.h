#pragma once

#include <string>
#include <vector>

#include "ui/types.h"

namespace ui {

class Application;
class ComponentHost;
class Form;

// The root of everything a handler may receive as its sender.
class Object {
 public:
  virtual ~Object() = default;
};

// Something a form owns: a control, a timer, a menu, the tray icon. The form destroys its
// components with itself. Changes are reported to the application's backend once the form
// has been realised on screen.
class Component : public Object {
 public:
  Component(Form& owner, std::string name);
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const std::string& Name() const { return name_; }
  Form& Owner() const { return owner_; }
  Application& App() const;
  // The application object as the components see it.
  ComponentHost& Host() const;
  // Whether the component works while its window is hidden (a timer ticks, a tray icon
  // stays in the notification area), so that the window must be realised at once.
  virtual bool WorksWhileHidden() const { return false; }

 protected:
  void Notify(Property what);

 private:
  Form& owner_;
  std::string name_;
};

// Every kind of control. A backend picks a control's view by a switch over the kind with
// no default, and the build turns a switch that leaves a kind out into an error: a new kind
// cannot reach the screen as a blank.
enum class ControlKind { Form, Panel, Label, Bevel, GroupBox, Button, CheckBox, RadioButton };

// A visible control with a place on its parent. Places are in pixels relative to the
// parent's client area; for a form, Left/Top are its place on the screen and Width/Height
// its client size.
class Control : public Component {
 public:
  enum class Align { None, Client };

  Control(Form& owner, Control* parent, std::string name);

  virtual ControlKind Kind() const = 0;
  Control* Parent() const { return parent_; }
  const std::vector<Control*>& Children() const { return children_; }

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);

  // A control aligned to its parent's client area fills it, also when the parent's size
  // changes.
  void SetAlign(Align align);

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  // Visible, and so are all its parents.
  bool Showing() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, and so are all its parents: only then does it take input.
  bool EffectivelyEnabled() const;

  // No colour means the system's own (button face for buttons) or the parent's.
  const std::optional<Color>& GetColor() const { return color_; }
  void SetColor(std::optional<Color> color);
  // The control's own font, or the parent's when it has none.
  Font EffectiveFont() const;
  const std::optional<Font>& OwnFont() const { return font_; }
  void SetFont(std::optional<Font> font);

  // Keyboard order among the controls of one parent; -1 when the control takes no focus.
  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int order) { tab_order_ = order; }
  // Whether Tab and Shift+Tab stop at the control.
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool stop) { tab_stop_ = stop; }
  // Whether the control can hold the keyboard focus at all (buttons and boxes can).
  virtual bool TakesFocus() const { return false; }
  // Whether the focus can come here now: it takes focus, and it takes input.
  bool CanFocus() const { return TakesFocus() && AcceptsInput(); }
  // The user pressed the control, with the mouse or the keyboard: a control that takes
  // input gets the focus and runs its click. Nothing for most controls.
  virtual void UserClick() {}

 protected:
  // Whether user input may reach this control now: shown, enabled, and not behind a
  // modal window.
  bool AcceptsInput() const;
  void RealignChildren();

 private:
  Control* parent_;
  std::vector<Control*> children_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  Align align_ = Align::None;
  std::string caption_;
  bool visible_ = true;
  bool enabled_ = true;
  std::optional<Color> color_;
  std::optional<Font> font_;
  int tab_order_ = -1;
  bool tab_stop_ = false;
};

}  // namespace ui
