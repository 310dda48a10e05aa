#pragma once

#include <string>

#include "ui/win32/windows_api.h"

namespace ui::win32 {

// The program's pictures are icon resources of the executable (see resources/). Returns
// the icon of the named picture at the given size, shared and never freed, or nullptr
// for an unknown name.
HICON PictureIcon(const std::string& name, int size_px);

}  // namespace ui::win32
