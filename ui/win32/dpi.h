#pragma once

#include "ui/win32/windows_api.h"

namespace ui::win32 {

// The windows are designed at 96 dots per inch (100 %): every place, size and font height
// of the model is shown at the DPI of the window it lies in. The model keeps the designed
// numbers; only this backend scales them.
inline constexpr UINT kDesignDpi = 96;

// A designed length at dpi, rounded as the system rounds (halves away from zero).
int Scaled(int designed, UINT dpi);
// A designed box (left, top, width, height) at dpi. Its edges are scaled rather than its
// size, so that a control lying inside its parent as designed lies inside it at any DPI.
RECT ScaledBox(int left, int top, int width, int height, UINT dpi);

// The DPI of a window, or of the system where the system knows none per window (before
// Windows 10 version 1607).
UINT DpiOf(HWND window);
// The DPI of the system: the notification area's.
UINT SystemDpi();
// A system metric (an icon's size) at dpi.
int MetricAt(int index, UINT dpi);
// Grows a client rectangle to the window's frame at dpi.
void FrameAround(RECT& client, DWORD style, DWORD ex_style, UINT dpi);

}  // namespace ui::win32
