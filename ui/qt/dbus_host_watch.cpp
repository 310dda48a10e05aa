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
  QObject::connect(&spacing_, &QTimer::timeout, this, [this] {
    if (ask_again_) Send();
  });
  if (!bus_.isConnected()) {  // no session bus: an X tray is the only kind left
    answer_ = Answer::NoWatcher;
    return;
  }
  owner_watch_ = new QDBusServiceWatcher(this);
  owner_watch_->setConnection(bus_);
  owner_watch_->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
  QObject::connect(owner_watch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                   [this](const QString&, const QString&, const QString& new_owner) {
                     OwnerChanged(new_owner);
                   });
  Ask();
}

DBusHostWatch::~DBusHostWatch() { QDBusConnection::disconnectFromBus(connection_name_); }

// Asked again rather than taken at its word: the toolkit, which makes the icon, goes by
// the watcher's answer.
void DBusHostWatch::HostRegisteredSignal() {
  Listen(false);
  Ask();
}

// Until the next question is sent, further signals and changes of owner would tell
// nothing new: the bus stops sending them meanwhile.
void DBusHostWatch::Listen(bool listen) {
  if (listen == listening_) return;
  listening_ = listen;
  const QString service = QString::fromLatin1(kWatcherService);
  const QString path = QString::fromLatin1(kWatcherPath);
  const QString interface = QString::fromLatin1(kWatcherInterface);
  const QString signal = QStringLiteral("StatusNotifierHostRegistered");
  if (listen) {
    owner_watch_->addWatchedService(service);
    bus_.connect(service, path, interface, signal, this, SLOT(HostRegisteredSignal()));
  } else {
    owner_watch_->removeWatchedService(service);
    bus_.disconnect(service, path, interface, signal, this, SLOT(HostRegisteredSignal()));
  }
}

void DBusHostWatch::OwnerChanged(const QString& new_owner) {
  ++owner_changes_;
  // A watcher that comes up may already have a host: the panel may hold both.
  answer_ = new_owner.isEmpty() ? Answer::NoWatcher : Answer::Awaited;
  Listen(false);
  Ask();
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
  // Listening again before the question goes: the bus takes them in order, so a host or
  // watcher that comes after the answer is heard of, and one before is in the answer.
  Listen(true);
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
                     // The next question waits a moment, whatever comes meanwhile.
                     spacing_.start();
                   });
}

}  // namespace ui::qt
