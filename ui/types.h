#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ui {

class Object;

// Handlers take the object that raised the event and usually ignore it.
using NotifyEvent = std::function<void(Object* sender)>;

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

namespace colors {
inline constexpr Color Navy{0, 0, 128};
inline constexpr Color Teal{0, 128, 128};
inline constexpr Color Red{255, 0, 0};
inline constexpr Color Black{0, 0, 0};
}  // namespace colors

// A font as the windows are designed with it. The colour is always the system's window
// text colour. Backends pick a substitute when the face is not installed.
struct Font {
  std::string face;
  int height_px = 11;
  friend bool operator==(const Font&, const Font&) = default;
};

// What changed on a component, so a backend can update just that.
enum class Property {
  Bounds,
  Caption,
  Visible,
  Enabled,
  Checked,
  Color,
  Font,
  TimerState,  // enabled or interval: a fresh interval starts when enabled
  IconIndex,
  ActiveControl,  // of a form: the control that has the keyboard focus
  WindowState,    // a form minimized or restored, or its taskbar button shown or hidden
};

// The keys a window acts on itself; every other key goes to the control with the focus.
enum class Key {
  Tab,
  BackTab,  // Shift+Tab
  Left,
  Right,
  Up,
  Down,
  Space,
  Enter,
};

}  // namespace ui
