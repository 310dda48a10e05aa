#pragma once

#include "ui/form.h"
#include "ui/win32/windows_api.h"

namespace ui::win32 {

// Takes the keys the model handles (Tab, Shift+Tab, the arrows, Space, Enter) away from
// the window they were sent to and hands a press to the form; true when the message was
// one of them and is done with. Holding Space or Enter presses once.
bool RouteModelKey(Form& form, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace ui::win32
