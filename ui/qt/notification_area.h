#pragma once

#include <QDBusConnection>
#include <QObject>

namespace ui::qt {

// Whether a notification area is there to take the program's icon, found out by the
// program itself. Qt asks the session bus only once whether a host of the D-Bus item
// protocol is there, when the first icon is made or its availability first asked, and
// keeps that answer for the life of the process: asked before the panel is up, it would
// never use a host that comes later. So nothing may make a QSystemTrayIcon or call
// QSystemTrayIcon::isSystemTrayAvailable() before Present() has said yes.
//
// Two kinds of notification area count: a host of the D-Bus item protocol registered with
// the session's watcher (on any window system), and on X an X system tray, the owner of
// the screen's tray selection. The D-Bus host's arrival is watched (the watcher coming up,
// its signal that a host registered) and wakes the event loop; an X tray's coming is not
// announced, so it is looked up each time.
class NotificationAreaWatch : public QObject {
  Q_OBJECT

 public:
  NotificationAreaWatch();

  bool Present() const;

 private slots:
  void HostRegistered();

 private:
  void WatcherChanged(const QString& new_owner);
  void AskWatcher();

  QDBusConnection bus_;
  bool host_registered_ = false;
  // Counts the questions to the watcher, so that an answer overtaken by a newer question
  // or by the watcher's leaving is dropped.
  unsigned asked_ = 0;
};

}  // namespace ui::qt
