#include "ui/win32/tray_view.h"

#include <shellapi.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/base/wide_text_windows.h"
#include "ui/win32/dpi.h"
#include "ui/win32/images.h"
#include "ui/win32/model_call.h"

namespace ui::win32 {
namespace {

constexpr UINT kNotifyMessage = WM_APP + 1;
// The window property that ties the icon's window to its view, as the controls' windows
// are tied to theirs.
constexpr wchar_t kViewProperty[] = L"VesmoTrayView";
constexpr UINT kIconId = 1;

UINT TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

const wchar_t* TrayWindowClass(WNDPROC procedure) {
  static const wchar_t* const name = [procedure] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_DBLCLKS;  // the icon's double clicks come through this window
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VesmoTrayWindow";
    RegisterClassExW(&window_class);
    return L"VesmoTrayWindow";
  }();
  return name;
}

struct MouseReport {
  TrayMouseAction action;
  MouseButton button;
};

std::optional<MouseReport> ReportOf(LPARAM message) {
  switch (message) {
    case WM_LBUTTONDOWN:
      return MouseReport{TrayMouseAction::Press, MouseButton::Left};
    case WM_RBUTTONDOWN:
      return MouseReport{TrayMouseAction::Press, MouseButton::Right};
    case WM_MBUTTONDOWN:
      return MouseReport{TrayMouseAction::Press, MouseButton::Middle};
    case WM_LBUTTONUP:
      return MouseReport{TrayMouseAction::Release, MouseButton::Left};
    case WM_RBUTTONUP:
      return MouseReport{TrayMouseAction::Release, MouseButton::Right};
    case WM_MBUTTONUP:
      return MouseReport{TrayMouseAction::Release, MouseButton::Middle};
    case WM_LBUTTONDBLCLK:
      return MouseReport{TrayMouseAction::DoubleClick, MouseButton::Left};
    case WM_RBUTTONDBLCLK:
      return MouseReport{TrayMouseAction::DoubleClick, MouseButton::Right};
    case WM_MBUTTONDBLCLK:
      return MouseReport{TrayMouseAction::DoubleClick, MouseButton::Middle};
    default:
      return std::nullopt;
  }
}

NOTIFYICONDATAW IconData(HWND hwnd) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = hwnd;
  data.uID = kIconId;
  return data;
}

}  // namespace

TrayView::TrayView(TrayIcon& tray) : tray_(tray) {
  TaskbarCreatedMessage();
  // A hidden top-level window: it hears the taskbar's announcement, which a message-only
  // window would not.
  hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, TrayWindowClass(WindowProc), L"", WS_POPUP, 0, 0, 0, 0,
                          nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  const std::string refused = tray_.RefusedMessage();
  if (!hwnd_) throw std::runtime_error(refused);
  SetPropW(hwnd_, kViewProperty, this);
  if (tray_.visible && !Add()) {
    RemovePropW(hwnd_, kViewProperty);
    DestroyWindow(hwnd_);
    throw std::runtime_error(refused);
  }
}

TrayView::~TrayView() {
  if (added_) {
    NOTIFYICONDATAW data = IconData(hwnd_);
    Shell_NotifyIconW(NIM_DELETE, &data);  // out of the notification area at once
  }
  RemovePropW(hwnd_, kViewProperty);
  DestroyWindow(hwnd_);
}

bool TrayView::Add() {
  NOTIFYICONDATAW data = IconData(hwnd_);
  data.uFlags = NIF_MESSAGE | NIF_ICON;
  data.uCallbackMessage = kNotifyMessage;
  if (const std::string* picture = tray_.Picture()) {
    data.hIcon = PictureIcon(*picture, MetricAt(SM_CXSMICON, SystemDpi()));
  }
  if (!tray_.hint.empty()) {  // no tooltip at all when there is no hint
    data.uFlags |= NIF_TIP;
    const std::wstring hint = platform::WideFromUtf8(tray_.hint).value_or(L"");
    hint.copy(data.szTip, std::size(data.szTip) - 1);
  }
  added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  return added_;
}

void TrayView::ShowPicture() {
  const std::string* picture = tray_.Picture();
  if (!added_ || !picture) return;
  NOTIFYICONDATAW data = IconData(hwnd_);
  data.uFlags = NIF_ICON;
  data.hIcon = PictureIcon(*picture, MetricAt(SM_CXSMICON, SystemDpi()));
  if (data.hIcon) Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayView::OnNotification(LPARAM mouse_message) {
  const std::optional<MouseReport> report = ReportOf(mouse_message);
  if (!report) return;
  const DWORD at = GetMessagePos();
  const int x = static_cast<short>(LOWORD(at)), y = static_cast<short>(HIWORD(at));
  TrayIcon* tray = &tray_;
  CallModel([tray, report, x, y] { tray->UserMouse(report->action, report->button, x, y); });
}

LRESULT CALLBACK TrayView::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* view = static_cast<TrayView*>(GetPropW(hwnd, kViewProperty));
  if (view) {
    if (message == kNotifyMessage && wparam == kIconId) {
      view->OnNotification(lparam);
      return 0;
    }
    if (message == WM_CLOSE) {
      // Another program asking every window to close: the forms' windows close as
      // their close buttons do; this one stays until the icon goes.
      return 0;
    }
    if (message == TaskbarCreatedMessage() && view->tray_.visible) {
      view->Add();  // the shell came back without our icon
      return 0;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool NotificationAreaAvailable() { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

MenuItem* ExecPopupMenu(PopupMenu& menu, int x, int y, HWND owner) {
  HMENU shown = CreatePopupMenu();
  if (!shown) return nullptr;
  UINT id = 1;
  for (MenuItem* item : menu.items) {
    if (item->IsSeparator()) {
      AppendMenuW(shown, MF_SEPARATOR, 0, nullptr);
    } else {
      const std::wstring caption = platform::WideFromUtf8(item->caption).value_or(L"?");
      AppendMenuW(shown, MF_STRING, id, caption.c_str());
    }
    ++id;
  }
  // The menu's owner must be the foreground window, or the menu stays open when the user
  // clicks elsewhere; the message posted afterwards lets the next click work at once.
  SetForegroundWindow(owner);
  const UINT chosen = static_cast<UINT>(TrackPopupMenuEx(
      shown, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, x, y,
      owner, nullptr));
  PostMessageW(owner, WM_NULL, 0, 0);
  DestroyMenu(shown);
  if (chosen == 0 || chosen > menu.items.size()) return nullptr;
  MenuItem* item = menu.items[chosen - 1];
  return item->IsSeparator() ? nullptr : item;
}

}  // namespace ui::win32
