#include "ui/qt/notification_area.h"

#include <xcb/xcb.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <cstdlib>
#include <string>

namespace ui::qt {
namespace {

const char kWatcherService[] = "org.kde.StatusNotifierWatcher";
const char kWatcherPath[] = "/StatusNotifierWatcher";
const char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";

// The screen Qt's X tray support docks into: the display's default screen, as DISPLAY
// names it (the toolkit gets no -display option).
int DefaultXScreen() {
  char* host = nullptr;
  int display = 0, screen = 0;
  if (!xcb_parse_display(nullptr, &host, &display, &screen)) screen = 0;
  std::free(host);
  return screen;
}

// Whether an X system tray owns the screen's tray selection now. A Wayland client cannot
// use one, so only a program on X asks.
bool XTrayPresent() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection || xcb_connection_has_error(connection)) return false;
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultXScreen());
  // An atom nobody has made yet has no owner either.
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(connection,
                            xcb_intern_atom(connection, /*only_if_exists=*/1,
                                            static_cast<uint16_t>(name.size()), name.c_str()),
                            nullptr);
  const xcb_atom_t selection = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(atom);
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr);
  const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return owned;
}

}  // namespace

NotificationAreaWatch::NotificationAreaWatch() : bus_(QDBusConnection::sessionBus()) {
  if (!bus_.isConnected()) return;  // no session bus: an X tray is the only kind left
  auto* watcher = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), bus_,
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
  QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                   [this](const QString&, const QString&, const QString& new_owner) {
                     WatcherChanged(new_owner);
                   });
  bus_.connect(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
               QString::fromLatin1(kWatcherInterface),
               QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(HostRegistered()));
  AskWatcher();
}

bool NotificationAreaWatch::Present() const {
  return host_registered_ ||
         (QGuiApplication::platformName() == QLatin1String("xcb") && XTrayPresent());
}

// Asked again rather than taken at its word: the toolkit, which makes the icon, goes by
// the watcher's answer.
void NotificationAreaWatch::HostRegistered() { AskWatcher(); }

void NotificationAreaWatch::WatcherChanged(const QString& new_owner) {
  ++asked_;
  host_registered_ = false;
  // A watcher that comes up may already have a host: the panel may hold both.
  if (!new_owner.isEmpty()) AskWatcher();
}

// Asks the watcher, without waiting for it, whether a host has registered; the answer
// wakes the event loop when it comes.
void NotificationAreaWatch::AskWatcher() {
  const unsigned question = ++asked_;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QString::fromLatin1(kWatcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
  QObject::connect(call, &QDBusPendingCallWatcher::finished, this,
                   [this, question](QDBusPendingCallWatcher* answered) {
                     const QDBusPendingReply<QDBusVariant> reply = *answered;
                     answered->deleteLater();
                     if (question != asked_ || reply.isError()) return;
                     host_registered_ = reply.value().variant().toBool();
                   });
}

}  // namespace ui::qt
