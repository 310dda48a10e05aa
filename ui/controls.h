#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/component.h"

namespace ui {

class Panel : public Control {
 public:
  using Control::Control;
  ControlKind Kind() const override { return ControlKind::Panel; }
  bool raised_bevel = true;  // a raised outer bevel one pixel wide; read once, at realising
};

class Label : public Control {
 public:
  using Control::Control;
  ControlKind Kind() const override { return ControlKind::Label; }
  // Wrapped labels keep their width and grow in height. Read once, when the window is
  // realised.
  bool word_wrap = false;
};

// A raised box: the strip that divides parts of a window.
class Bevel : public Control {
 public:
  using Control::Control;
  ControlKind Kind() const override { return ControlKind::Bevel; }
};

// A captioned frame drawn beneath controls that are not its children.
class GroupBox : public Control {
 public:
  using Control::Control;
  ControlKind Kind() const override { return ControlKind::GroupBox; }
};

class Button : public Control {
 public:
  using Control::Control;
  ControlKind Kind() const override { return ControlKind::Button; }
  NotifyEvent OnClick;
  bool TakesFocus() const override { return true; }
  // The user pressed the button (mouse or keyboard). Runs OnClick only when the button
  // takes input.
  void UserClick() override;
};

class CheckBox : public Control {
 public:
  using Control::Control;
  ControlKind Kind() const override { return ControlKind::CheckBox; }
  NotifyEvent OnClick;
  bool Checked() const { return checked_; }
  // Runs OnClick when, and only when, the state changes, whoever changes it.
  void SetChecked(bool checked);
  bool TakesFocus() const override { return true; }
  void UserClick() override;

 private:
  bool checked_ = false;
};

// Radio buttons with the same parent form one group: checking one unchecks the others.
// The group is one tab stop, held by its checked button (see Form::UserKey).
class RadioButton : public Control {
 public:
  using Control::Control;
  ControlKind Kind() const override { return ControlKind::RadioButton; }
  NotifyEvent OnClick;
  bool Checked() const { return checked_; }
  // Checking runs OnClick, whoever checks; the checked button becomes the group's tab
  // stop and the others stop being one.
  void SetChecked(bool checked);
  bool TakesFocus() const override { return true; }
  void UserClick() override;

 private:
  bool checked_ = false;
};

class MenuItem : public Component {
 public:
  using Component::Component;
  std::string caption;  // "-" draws a separator line; read once, when the menu is built
  NotifyEvent OnClick;
  bool IsSeparator() const { return caption == "-"; }
  // The user chose the item.
  void UserClick();
};

class PopupMenu : public Component {
 public:
  using Component::Component;
  std::vector<MenuItem*> items;
};

// A timer ticks as an event on the user-interface thread. Enabling it starts a fresh
// interval; setting the state it already has changes nothing.
class Timer : public Component {
 public:
  using Component::Component;
  NotifyEvent OnTimer;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::uint32_t Interval() const { return interval_ms_; }
  void SetInterval(std::uint32_t interval_ms);
  // Called by the backend when an interval has passed.
  void Tick();
  bool WorksWhileHidden() const override { return true; }

 private:
  bool enabled_ = true;
  std::uint32_t interval_ms_ = 1000;
};

// Small pictures by resource name, for the tray icon.
class ImageList : public Component {
 public:
  using Component::Component;
  int width = 16, height = 16;
  std::vector<std::string> images;
};

}  // namespace ui
