#include "ui/qt/dbus_host_watch.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace ui::qt {
namespace {

const char kWatcherService[] = "org.kde.StatusNotifierWatcher";
const char kWatcherPath[] = "/StatusNotifierWatcher";
const char kWatcherInterface[] = "org.kde.StatusNotifierWatcher";
const char kConnectionName[] = "vesmo-notification-area";

// The program's own connection to the session bus, not the toolkit's: the toolkit makes
// its own when it first needs one, and may have to be kept from the bus (see
// NotificationAreaWatch). Opened by the address itself, so that the bus library does not
// take the session's address for good now.
QDBusConnection OwnSessionConnection() {
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  if (address.isEmpty()) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QString::fromLatin1(kConnectionName));
  }
  return QDBusConnection::connectToBus(address, QString::fromLatin1(kConnectionName));
}

}  // namespace

DBusHostWatch::DBusHostWatch()
    : connection_name_(QString::fromLatin1(kConnectionName)), bus_(OwnSessionConnection()) {
  spacing_.setSingleShot(true);
  spacing_.setInterval(kAskSpacing_ms);
  QObject::connect(&spacing_, &QTimer::timeout, this, [this] { Send(); });
  if (!bus_.isConnected()) {  // no session bus: an X tray is the only kind left
    answer_ = Answer::NoWatcher;
    return;
  }
  auto* watcher = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), bus_,
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
  QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                   [this](const QString&, const QString&, const QString& new_owner) {
                     OwnerChanged(new_owner);
                   });
  bus_.connect(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
               QString::fromLatin1(kWatcherInterface),
               QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(HostRegisteredSignal()));
  Ask();
}

DBusHostWatch::~DBusHostWatch() { QDBusConnection::disconnectFromBus(connection_name_); }

// Asked again rather than taken at its word: the toolkit, which makes the icon, goes by
// the watcher's answer.
void DBusHostWatch::HostRegisteredSignal() { Ask(); }

void DBusHostWatch::OwnerChanged(const QString& new_owner) {
  ++owner_changes_;
  // A watcher that comes up may already have a host: the panel may hold both.
  answer_ = new_owner.isEmpty() ? Answer::NoWatcher : Answer::Awaited;
  if (!new_owner.isEmpty()) Ask();
}

void DBusHostWatch::Ask() {
  if (asking_ || spacing_.isActive()) {
    ask_again_ = true;
    return;
  }
  Send();
}

void DBusHostWatch::Send() {
  asking_ = true;
  ask_again_ = false;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QString::fromLatin1(kWatcherInterface) << QStringLiteral("IsStatusNotifierHostRegistered");
  auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get, kAnswerTimeout_ms), this);
  QObject::connect(call, &QDBusPendingCallWatcher::finished, this,
                   [this, asked_of = owner_changes_](QDBusPendingCallWatcher* answered) {
                     const QDBusPendingReply<QDBusVariant> reply = *answered;
                     answered->deleteLater();
                     asking_ = false;
                     if (asked_of == owner_changes_) {
                       const QDBusError::ErrorType error =
                           reply.isError() ? reply.error().type() : QDBusError::NoError;
                       if (error == QDBusError::NoReply || error == QDBusError::Timeout) {
                         answer_ = Answer::Silent;
                       } else if (error == QDBusError::ServiceUnknown) {
                         answer_ = Answer::NoWatcher;
                       } else {
                         answer_ = !reply.isError() && reply.value().variant().toBool()
                                       ? Answer::Host
                                       : Answer::NoHost;
                       }
                     }
                     if (ask_again_) spacing_.start();
                   });
}

}  // namespace ui::qt
