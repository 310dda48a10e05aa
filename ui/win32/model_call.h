#pragma once

#include <functional>

namespace ui::win32 {

// Calls into the model from a window procedure. An exception must not unwind through the
// system's own frames (the message dispatch, a message box's or a menu's loop): it is
// kept here and thrown again by the loop that dispatched the message, once the system
// has handed control back.
void CallModel(const std::function<void()>& call);
// Throws what a call kept, if anything.
void RethrowModelError();

}  // namespace ui::win32
