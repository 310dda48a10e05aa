/*
 * Turns what the user does to a notification-area icon into actions on the main window and the
 * popup menu. The icon is registered with its host for as long as it exists, and user input goes
 * through the host's Deliver before it restores the program or opens the menu. Drawing, menus and
 * the presence of a notification area are left to the backend.
 */
#include "ui/tray_icon.h"

#include <stdexcept>

#include "ui/backend.h"
#include "ui/component_host.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace ui {
namespace {

// The window a menu opened from the icon belongs to: the innermost modal window, else
// the main window when it is on screen.
Form* ActiveForm(ComponentHost& host) {
  if (Form* modal = host.ActiveModalForm()) return modal;
  Form* main = host.MainForm();
  if (main && main->Visible() && !main->Minimized()) return main;
  return nullptr;
}

}  // namespace

TrayIcon::TrayIcon(Form& owner, std::string name) : Component(owner, std::move(name)) {
  Host().AddTrayIcon(*this);
}

TrayIcon::~TrayIcon() { Host().RemoveTrayIcon(*this); }

void TrayIcon::SetIconIndex(int index) {
  if (index == icon_index_) return;
  icon_index_ = index;
  Notify(Property::IconIndex);
}

const std::string* TrayIcon::Picture() const {
  // The negative check comes before the cast in the return, which would turn -1 into a huge index.
  if (!icons || icon_index_ < 0 || icon_index_ >= static_cast<int>(icons->images.size())) {
    return nullptr;
  }
  return &icons->images[static_cast<std::size_t>(icon_index_)];
}

void TrayIcon::UserMouse(TrayMouseAction action, MouseButton button, int x, int y) {
  if (action == TrayMouseAction::DoubleClick) {
    Host().Deliver([this] { Restore(); });
  } else if (action == TrayMouseAction::Release && button == MouseButton::Right) {
    Host().Deliver([this, x, y] { OpenMenu(x, y); });
  }
}

void TrayIcon::UserActivate() {
  Host().Deliver([this] { Restore(); });
}

void TrayIcon::Restore() {
  if (Form* main = Host().MainForm()) {
    main->SetWindowState(/*minimized=*/false, /*in_taskbar=*/true);
    if (main->Visible()) main->Show();  // to the front
  }
  if (OnRestore) OnRestore(this);
}

void TrayIcon::OpenMenu(int x, int y) {
  if (!popup_menu) return;
  // When the main window is hidden or minimized and no modal window is open, nothing is brought
  // forward and the menu opens alone.
  if (Form* active = ActiveForm(Host())) active->Show();
  MenuItem* chosen = Host().GetBackend().ShowPopupMenu(*popup_menu, x, y);
  if (chosen) chosen->UserClick();
}

void TrayIcon::ApplicationMinimized() {
  Form* main = Host().MainForm();
  // The minimized state is passed back unchanged, so this takes away just the taskbar button.
  if (main && visible && hide_on_minimize) main->SetWindowState(main->Minimized(), false);
}

void TrayIcon::WaitForNotificationArea() {
  if (!visible) return;
  Backend& backend = Host().GetBackend();
  const std::uint32_t start = Host().TickCount();
  while (!backend.NotificationAreaPresent()) {
    // Unsigned subtraction stays right when the tick count wraps: from 4294967290 to 10 gives 16.
    // Each wait gets just the time that is left, so waking early does not lengthen the total.
    const std::uint32_t waited = Host().TickCount() - start;
    if (waited >= kNotificationAreaWait_ms) {
      throw std::runtime_error(RefusedMessage());
    }
    backend.WaitForNotificationArea(kNotificationAreaWait_ms - waited);
  }
}

std::string TrayIcon::RefusedMessage() const {
  return "Fehler beim Lesen von " + Name() +
         ".Visible: Cannot Create System Shell Notification Icon";
}

}  // namespace ui
