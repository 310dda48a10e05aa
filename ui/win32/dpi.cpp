/*
 * Converts designed lengths to a window's DPI and asks the system for DPIs, metrics and frame
 * sizes. Each system query looks up its per-monitor function once, keeps the pointer in a local
 * static and uses an older call when there is none. The DPI lookups fall back from window to
 * system to screen to kDesignDpi, so they do not return 0.
 */
#include "ui/win32/dpi.h"

namespace ui::win32 {
namespace {

// The per-monitor functions exist from Windows 10 version 1607 on; looked up rather than
// linked, so that the program still starts on an older system, at the system's DPI.
template <class Function>
Function SystemFunction(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}

using DpiForWindowFunction = UINT(WINAPI*)(HWND);
using DpiForSystemFunction = UINT(WINAPI*)();
using MetricsForDpiFunction = int(WINAPI*)(int, UINT);
using AdjustForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

UINT ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

}  // namespace

int Scaled(int designed, UINT dpi) {
  return MulDiv(designed, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

// Left 1 and width 1 at 144 DPI give edges 2 and 3. Scaling the width by itself would give 2 and
// put the right edge at 4.
RECT ScaledBox(int left, int top, int width, int height, UINT dpi) {
  return RECT{Scaled(left, dpi), Scaled(top, dpi), Scaled(left + width, dpi),
              Scaled(top + height, dpi)};
}

UINT DpiOf(HWND window) {
  static const auto dpi_for_window = SystemFunction<DpiForWindowFunction>("GetDpiForWindow");
  const UINT dpi = dpi_for_window && window ? dpi_for_window(window) : 0;
  return dpi ? dpi : SystemDpi();
}

UINT SystemDpi() {
  static const auto dpi_for_system = SystemFunction<DpiForSystemFunction>("GetDpiForSystem");
  const UINT dpi = dpi_for_system ? dpi_for_system() : 0;
  return dpi ? dpi : ScreenDpi();
}

int MetricAt(int index, UINT dpi) {
  static const auto metrics = SystemFunction<MetricsForDpiFunction>("GetSystemMetricsForDpi");
  return metrics ? metrics(index, dpi) : GetSystemMetrics(index);
}

void FrameAround(RECT& client, DWORD style, DWORD ex_style, UINT dpi) {
  static const auto adjust = SystemFunction<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
  // The older call takes no DPI, so its frame does not follow the dpi argument.
  if (!adjust || !adjust(&client, style, FALSE, ex_style, dpi)) {
    AdjustWindowRectEx(&client, style, FALSE, ex_style);
  }
}

}  // namespace ui::win32
