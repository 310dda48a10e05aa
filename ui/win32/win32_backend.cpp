#include "ui/win32/win32_backend.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/base/wide_text_windows.h"
#include "platform/tick_count.h"
#include "ui/form.h"
#include "ui/win32/event_wait.h"
#include "ui/win32/form_view.h"
#include "ui/win32/model_call.h"
#include "ui/win32/tray_view.h"

namespace ui::win32 {
namespace {

// A message box must show something even for text that is no valid UTF-8 (an error
// message from elsewhere): such bytes are taken one character each.
std::wstring BoxText(const std::string& text) {
  if (auto wide = platform::WideFromUtf8(text)) return *wide;
  return std::wstring(text.begin(), text.end());
}

}  // namespace

Win32Backend::Win32Backend() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  event_wait_ = std::make_unique<EventWait>();
}

Win32Backend::~Win32Backend() {
  views_.clear();
  event_wait_.reset();
}

void Win32Backend::FormRealised(Form& form) {
  // The later windows belong to the first: no taskbar buttons of their own, kept above it.
  HWND owner = nullptr;
  if (first_form_) owner = views_.at(first_form_)->Window();
  views_[&form] = std::make_unique<FormView>(form, owner, gdi_, [this] { RequestEnd(); });
  if (!first_form_) first_form_ = &form;
}

void Win32Backend::FormDestroyed(Form& form) {
  if (modal_ == &form) modal_ = nullptr;
  views_.erase(&form);
}

void Win32Backend::Changed(Component& component, Property what) {
  const auto found = views_.find(&component.Owner());
  if (found != views_.end()) found->second->Changed(component, what);
}

void Win32Backend::ModalChanged(Form* innermost) {
  modal_ = innermost;
  for (const auto& [form, view] : views_) {
    EnableWindow(view->Window(), innermost == nullptr || form == innermost);
  }
}

std::uint32_t Win32Backend::TickCount() { return platform::TickCount(); }

void Win32Backend::ProcessMessages() { DispatchWaitingMessages(); }

void Win32Backend::WaitAndProcess(std::optional<std::uint32_t> timeout_ms,
                                  std::span<const platform::WaitHandle> handles) {
  event_wait_->Wait(timeout_ms, handles);
}

HWND Win32Backend::ForegroundFormWindow() const {
  if (modal_) {
    if (const auto found = views_.find(modal_); found != views_.end())
      return found->second->Window();
  }
  if (first_form_ && first_form_->Visible() && !first_form_->Minimized()) {
    return views_.at(first_form_)->Window();
  }
  return nullptr;
}

DialogResult Win32Backend::MessageBox(const MessageBoxRequest& request) {
  UINT style = MB_OK | MB_SETFOREGROUND;
  if (request.icon == MessageIcon::Error) style |= MB_ICONERROR;
  if (request.icon == MessageIcon::Information) style |= MB_ICONINFORMATION;
  HWND owner = ForegroundFormWindow();
  // Without a window on screen the box still holds back every window of the program.
  style |= owner ? MB_APPLMODAL : MB_TASKMODAL;
  MessageBoxW(owner, BoxText(request.text).c_str(), BoxText(request.caption).c_str(), style);
  RethrowModelError();
  return DialogResult::Ok;
}

void Win32Backend::ReportError(const std::string& text) {
  // The Application log, under the program's name; Event Viewer shows the text.
  HANDLE log = RegisterEventSourceW(nullptr, L"Vesmo");
  if (!log) return;  // then nowhere: the end must not wait for it
  const std::wstring wide = BoxText(text);
  const wchar_t* strings[] = {wide.c_str()};
  ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

MenuItem* Win32Backend::ShowPopupMenu(PopupMenu& menu, int x, int y) {
  HWND owner = ForegroundFormWindow();
  if (!owner && first_form_) owner = views_.at(first_form_)->TrayWindow();
  if (!owner) return nullptr;
  MenuItem* chosen = ExecPopupMenu(menu, x, y, owner);
  RethrowModelError();
  return chosen;
}

bool Win32Backend::NotificationAreaPresent() { return NotificationAreaAvailable(); }

void Win32Backend::WaitForNotificationArea(std::uint32_t timeout_ms) {
  // The taskbar coming up is announced only to windows that exist: look again at least
  // twice a second.
  event_wait_->Wait(std::min<std::uint32_t>(timeout_ms, 500), {});
}

void Win32Backend::EndProcess(int exit_code) {
  // Now, without unwinding: the windows are gone and the settings are saved.
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(exit_code));
}

HWND Win32Backend::WindowOf(const Form& form) const {
  const auto found = views_.find(&form);
  return found != views_.end() ? found->second->Window() : nullptr;
}

HWND Win32Backend::WindowOf(const Control& control) const {
  const auto found = views_.find(&control.Owner());
  return found != views_.end() ? found->second->WindowOf(control) : nullptr;
}

}  // namespace ui::win32
