#include "ui/qt/notification_area.h"

#include <QDBusConnection>
#include <QtGlobal>

#include "ui/qt/dbus_host_watch.h"
#include "ui/qt/x_tray_watch.h"

namespace ui::qt {
namespace {

// Qt decides whether to use the D-Bus tray by asking the watcher synchronously, on its
// own session-bus connection, with the bus's 25-second timeout: a silent watcher would
// hold the program that long before its window shows. Qt makes that connection the first
// time it needs one and keeps it, connected or not, for the life of the process. So for a
// silent watcher it is made here, while the session's address names no bus: the toolkit
// then finds no bus, takes the X tray at once, and never asks the watcher.
void KeepToolkitOffSessionBus() {
  const char kAddress[] = "DBUS_SESSION_BUS_ADDRESS";
  const bool had_address = qEnvironmentVariableIsSet(kAddress);
  const QByteArray address = qgetenv(kAddress);
  qputenv(kAddress, "none:");
  QDBusConnection::sessionBus();
  // Programs started later (a browser for the About window's address) get the real bus.
  if (had_address) {
    qputenv(kAddress, address);
  } else {
    qunsetenv(kAddress);
  }
}

}  // namespace

NotificationAreaWatch::NotificationAreaWatch()
    : dbus_(std::make_unique<DBusHostWatch>()), x_tray_(std::make_unique<XTrayWatch>()) {}

NotificationAreaWatch::~NotificationAreaWatch() = default;

bool NotificationAreaWatch::Present() {
  if (dbus_->HostRegistered()) return true;
  // The toolkit asks the watcher as it makes the icon: not before it has answered here.
  if (!dbus_->Settled() || !x_tray_->Present()) return false;
  if (dbus_->Silent()) KeepToolkitOffSessionBus();
  return true;
}

}  // namespace ui::qt
