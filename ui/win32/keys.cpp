/*
 * Turns key messages into the model's keys and hands presses to the form through CallModel. Tab is
 * taken alone or with Shift, the other keys only without modifiers; other combinations are left to
 * the window. Key releases and the characters the keys produce are swallowed without reaching the
 * form.
 */
#include "ui/win32/keys.h"

#include <optional>

#include "ui/win32/model_call.h"

namespace ui::win32 {
namespace {

bool Down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

std::optional<Key> ModelKey(WPARAM virtual_key) {
  const bool shift = Down(VK_SHIFT), control = Down(VK_CONTROL), alt = Down(VK_MENU);
  if (virtual_key == VK_TAB) {
    if (control || alt) return std::nullopt;
    return shift ? Key::BackTab : Key::Tab;
  }
  if (shift || control || alt) return std::nullopt;
  switch (virtual_key) {
    case VK_LEFT:
      return Key::Left;
    case VK_RIGHT:
      return Key::Right;
    case VK_UP:
      return Key::Up;
    case VK_DOWN:
      return Key::Down;
    case VK_SPACE:
      return Key::Space;
    case VK_RETURN:
      return Key::Enter;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool RouteModelKey(Form& form, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CHAR) {
    // The characters the model's keys make: a button would press itself on a space.
    return wparam == L'\t' || wparam == L' ' || wparam == L'\r';
  }
  if (message != WM_KEYDOWN && message != WM_KEYUP) return false;
  const std::optional<Key> key = ModelKey(wparam);
  if (!key) return false;
  // Bit 30 is set when the key was already down, which marks auto-repeat. A held arrow or Tab
  // therefore keeps moving, while a held Space presses once.
  const bool repeated = (lparam & (1L << 30)) != 0;
  const bool repeats = *key != Key::Space && *key != Key::Enter;
  if (message == WM_KEYDOWN && (repeats || !repeated)) {
    // From the first key on, the focus is drawn, as desktops do.
    SendMessageW(GetAncestor(GetFocus(), GA_ROOT), WM_CHANGEUISTATE,
                 MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    const Key pressed = *key;
    CallModel([&form, pressed] { form.UserKey(pressed); });
  }
  // Ignored repeats and releases count as handled too, so the control sees no part of the
  // keystroke.
  return true;
}

}  // namespace ui::win32
