#include "ui/qt/keys.h"

#include <QKeyEvent>
#include <optional>

#include "ui/qt/queue.h"

namespace ui::qt {
namespace {

// The keys the model handles, or none for a key that stays with the widget.
std::optional<Key> ModelKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  switch (event.key()) {
    case Qt::Key_Tab:
      if (modifiers == Qt::NoModifier) return Key::Tab;
      if (modifiers == Qt::ShiftModifier) return Key::BackTab;
      return std::nullopt;
    case Qt::Key_Backtab:
      if (modifiers == Qt::ShiftModifier || modifiers == Qt::NoModifier) return Key::BackTab;
      return std::nullopt;
    default:
      break;
  }
  if (modifiers != Qt::NoModifier) return std::nullopt;
  switch (event.key()) {
    case Qt::Key_Left:
      return Key::Left;
    case Qt::Key_Right:
      return Key::Right;
    case Qt::Key_Up:
      return Key::Up;
    case Qt::Key_Down:
      return Key::Down;
    case Qt::Key_Space:
      return Key::Space;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return Key::Enter;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool KeyRouter::eventFilter(QObject* /*watched*/, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  const auto& key_event = *static_cast<QKeyEvent*>(event);
  const std::optional<Key> key = ModelKey(key_event);
  if (!key) return false;
  const bool repeats = *key != Key::Space && *key != Key::Enter;  // a press, not a hold
  if (event->type() == QEvent::KeyPress && (repeats || !key_event.isAutoRepeat())) {
    // From the first key on, the focus is drawn, as desktops do.
    window_->setAttribute(Qt::WA_KeyboardFocusChange);
    Form* form = &form_;
    const Key pressed = *key;
    Queue(window_, [form, pressed] { form->UserKey(pressed); });
  }
  return true;
}

}  // namespace ui::qt
