#pragma once

#include <memory>

namespace ui::qt {

class DBusHostWatch;
class XTrayWatch;

// Whether a notification area is there to take the program's icon, found out by the
// program itself. Qt asks the session bus only once whether a host of the D-Bus item
// protocol is there, when the first icon is made or its availability first asked, and
// keeps that answer for the life of the process: asked before the panel is up, it would
// never use a host that comes later. So nothing may make a QSystemTrayIcon or call
// QSystemTrayIcon::isSystemTrayAvailable() before Present() has said yes.
//
// Two kinds of notification area count: a host of the D-Bus item protocol registered with
// the session's watcher (on any window system), and on X an X system tray, the owner of
// the screen's tray selection. Both are watched through events that wake the event loop
// (the watcher's name and signals, the tray's announcement on the root window); nothing
// is looked at on a timer, so a wait for them costs no processor time.
class NotificationAreaWatch {
 public:
  NotificationAreaWatch();
  ~NotificationAreaWatch();
  NotificationAreaWatch(const NotificationAreaWatch&) = delete;
  NotificationAreaWatch& operator=(const NotificationAreaWatch&) = delete;

  // Yes once the toolkit may make the icon: on a host that the watcher reports, or on an
  // X tray once the watcher, if any, has answered or been found silent.
  bool Present();

 private:
  std::unique_ptr<DBusHostWatch> dbus_;
  std::unique_ptr<XTrayWatch> x_tray_;
};

}  // namespace ui::qt
