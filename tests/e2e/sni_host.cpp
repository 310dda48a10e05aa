// A stand-in for a desktop's notification area of the D-Bus item protocol, on the
// session bus of a test, and the calls such a host makes on an item.
//   sni_host watch LOG [hostless]      be the watcher; append "watching" and then
//                                      "item SERVICE PATH" to LOG for each icon that
//                                      registers. Hostless: no host has registered yet
//                                      (the panel that shows the icons is still coming
//                                      up); "host NAME" goes to LOG when one does
//   sni_host host                      register a host with the watcher, as a panel
//                                      that shows the icons does as it comes up
//   sni_host frozen LOG                own the watcher's name but answer nothing, as a
//                                      hung panel does; "frozen" goes to LOG
//   sni_host flood LOG [hostless]      be the watcher, with its host unless hostless, and
//                                      say that a host registered 200 times a second;
//                                      "flooding" goes to LOG, then the count of signals
//                                      sent, a line each 100
//   sni_host flap LOG                  take and give up the watcher's name 100 times a
//                                      second; "flapping", then a line each 100 changes
//   sni_host pixmap SERVICE PATH       print the red and black pixel counts of the
//                                      icon's 16 x 16 picture
//   sni_host activate SERVICE PATH     activate the icon, as a click on it does
//   sni_host menu SERVICE PATH LABEL   choose the item LABEL of the icon's menu
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

const char kWatcherService[] = "org.kde.StatusNotifierWatcher";
const char kWatcherPath[] = "/StatusNotifierWatcher";
const char kItemInterface[] = "org.kde.StatusNotifierItem";

void AppendLine(const QString& log, const QString& line) {
  QFile file(log);
  if (file.open(QIODevice::Append)) QTextStream(&file) << line << '\n';
}

// The watcher: takes registrations and says that a host is there to show them.
class Watcher : public QDBusVirtualObject {
 public:
  Watcher(QString log, bool host_registered)
      : log_(std::move(log)), host_registered_(host_registered) {}

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierWatcher\">"
        "<method name=\"RegisterStatusNotifierItem\"><arg type=\"s\" direction=\"in\"/></method>"
        "<method name=\"RegisterStatusNotifierHost\"><arg type=\"s\" direction=\"in\"/></method>"
        "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
        "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
        "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
        "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierHostRegistered\"/>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
    const QString member = message.member();
    if (member == "RegisterStatusNotifierItem") {
      QString item = message.arguments().value(0).toString();
      QString service = message.service(), path = item;
      if (!item.startsWith('/')) {
        service = item;
        path = "/StatusNotifierItem";
      }
      items_ << service + path;
      Log("item " + service + ' ' + path);
      bus.send(message.createReply());
      return true;
    }
    if (member == "RegisterStatusNotifierHost") {
      bus.send(message.createReply());
      if (!host_registered_) {
        host_registered_ = true;
        Log("host " + message.arguments().value(0).toString());
        bus.send(QDBusMessage::createSignal(kWatcherPath, kWatcherService,
                                            "StatusNotifierHostRegistered"));
      }
      return true;
    }
    if (member == "Get" || member == "GetAll") {
      QVariantMap properties{{"IsStatusNotifierHostRegistered", host_registered_},
                             {"ProtocolVersion", 0},
                             {"RegisteredStatusNotifierItems", items_}};
      if (member == "GetAll") {
        bus.send(message.createReply(QVariant::fromValue(properties)));
      } else {
        const QString name = message.arguments().value(1).toString();
        bus.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
      }
      return true;
    }
    return false;
  }

 private:
  void Log(const QString& line) const { AppendLine(log_, line); }

  QString log_;
  bool host_registered_;
  QStringList items_;
};

// Serves object as the watcher, under the watcher's name; false, and why on stderr, when
// the bus will not have it.
bool ServeAsWatcher(QDBusConnection& bus, QDBusVirtualObject& object) {
  if (bus.registerVirtualObject(kWatcherPath, &object) && bus.registerService(kWatcherService)) {
    return true;
  }
  std::fprintf(stderr, "cannot be the watcher: %s\n", qPrintable(bus.lastError().message()));
  return false;
}

int Watch(const QString& log, bool hostless) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  static Watcher watcher(log, !hostless);
  if (!ServeAsWatcher(bus, watcher)) return 1;
  AppendLine(log, "watching");
  return QCoreApplication::exec();
}

// Hangs in the first call that reaches it, whichever of its threads takes it: the name
// stays owned, and nothing on the connection is answered any more.
class FrozenWatcher : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { Hang(); }
  bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { Hang(); }

 private:
  [[noreturn]] static void Hang() {
    for (;;) QThread::sleep(3600);
  }
};

int Frozen(const QString& log) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  static FrozenWatcher watcher;
  if (!ServeAsWatcher(bus, watcher)) return 1;
  AppendLine(log, "frozen");
  return QCoreApplication::exec();
}

// Every few milliseconds, as a misbehaving panel might, with a line in the log for each
// hundred, so that a test can count them.
int Repeat(const QString& log, const QString& first_line, int interval_ms,
           const std::function<bool()>& step) {
  AppendLine(log, first_line);
  static QTimer timer;
  static int count = 0;
  QObject::connect(&timer, &QTimer::timeout, [log, step] {
    if (!step()) QCoreApplication::exit(1);
    if (++count % 100 == 0) AppendLine(log, QString::number(count));
  });
  timer.start(interval_ms);
  return QCoreApplication::exec();
}

int Flood(const QString& log, bool hostless) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  static Watcher watcher(log, !hostless);
  if (!ServeAsWatcher(bus, watcher)) return 1;
  AppendLine(log, "watching");
  return Repeat(log, "flooding", 5, [bus] {
    return bus.send(
        QDBusMessage::createSignal(kWatcherPath, kWatcherService, "StatusNotifierHostRegistered"));
  });
}

int Flap(const QString& log) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return Repeat(log, "flapping", 10, [bus]() mutable {
    static bool owned = false;
    owned = !owned;
    return owned ? bus.registerService(kWatcherService) : bus.unregisterService(kWatcherService);
  });
}

int RegisterHost() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString name =
      QStringLiteral("org.kde.StatusNotifierHost-%1").arg(QCoreApplication::applicationPid());
  if (!bus.registerService(name)) return 1;
  QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                     "RegisterStatusNotifierHost");
  call << name;
  const QDBusMessage reply = bus.call(call);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    std::fprintf(stderr, "the watcher refused the host: %s\n", qPrintable(reply.errorMessage()));
    return 1;
  }
  return 0;
}

QVariant ItemProperty(const QString& service, const QString& path, const QString& name) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
  get << QString(kItemInterface) << name;
  const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(reply.errorMessage()));
    return {};
  }
  return reply.arguments().value(0).value<QDBusVariant>().variant();
}

int Pixmap(const QString& service, const QString& path) {
  const QVariant value = ItemProperty(service, path, "IconPixmap");
  if (!value.isValid()) return 1;
  const QDBusArgument images = value.value<QDBusArgument>();
  images.beginArray();
  while (!images.atEnd()) {
    int width = 0, height = 0;
    QByteArray argb;  // four bytes a pixel, alpha first, in network order
    images.beginStructure();
    images >> width >> height >> argb;
    images.endStructure();
    if (width != 16 || height != 16) continue;
    int red = 0, black = 0;
    for (int i = 0; i + 3 < argb.size(); i += 4) {
      const auto a = static_cast<unsigned char>(argb[i]),
                 r = static_cast<unsigned char>(argb[i + 1]),
                 g = static_cast<unsigned char>(argb[i + 2]),
                 b = static_cast<unsigned char>(argb[i + 3]);
      if (a == 255 && r == 255 && g == 0 && b == 0) ++red;
      if (a == 255 && r == 0 && g == 0 && b == 0) ++black;
    }
    std::printf("%d %d\n", red, black);
    return 0;
  }
  std::fprintf(stderr, "no 16 x 16 picture\n");
  return 1;
}

int Activate(const QString& service, const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, kItemInterface, "Activate");
  call << 500 << 500;
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
  return reply.type() == QDBusMessage::ReplyMessage ? 0 : 1;
}

// One entry of a menu layout: (id, properties, children as variants).
struct Entry {
  int id = 0;
  QVariantMap properties;
  QList<Entry> children;
};

Entry ReadEntry(const QDBusArgument& argument) {
  Entry entry;
  argument.beginStructure();
  argument >> entry.id >> entry.properties;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    entry.children << ReadEntry(child.variant().value<QDBusArgument>());
  }
  argument.endArray();
  argument.endStructure();
  return entry;
}

int ChooseFromMenu(const QString& service, const QString& path, const QString& label) {
  const QString menu_path = ItemProperty(service, path, "Menu").value<QDBusObjectPath>().path();
  if (menu_path.isEmpty()) return 1;
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusMessage about =
      QDBusMessage::createMethodCall(service, menu_path, "com.canonical.dbusmenu", "AboutToShow");
  about << 0;
  bus.call(about);
  QDBusMessage layout =
      QDBusMessage::createMethodCall(service, menu_path, "com.canonical.dbusmenu", "GetLayout");
  layout << 0 << -1 << QStringList();
  const QDBusMessage reply = bus.call(layout);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
    std::fprintf(stderr, "no menu layout: %s\n", qPrintable(reply.errorMessage()));
    return 1;
  }
  const Entry root = ReadEntry(reply.arguments().at(1).value<QDBusArgument>());
  for (const Entry& entry : root.children) {
    QString text = entry.properties.value("label").toString();
    text.remove('_');  // a mnemonic mark
    if (text != label) continue;
    QDBusMessage event =
        QDBusMessage::createMethodCall(service, menu_path, "com.canonical.dbusmenu", "Event");
    event << entry.id << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
    return bus.call(event).type() == QDBusMessage::ReplyMessage ? 0 : 1;
  }
  std::fprintf(stderr, "no menu item %s\n", qPrintable(label));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString mode = args.value(1);
  if (mode == "watch" && args.size() == 3) return Watch(args[2], /*hostless=*/false);
  if (mode == "watch" && args.size() == 4 && args[3] == "hostless") return Watch(args[2], true);
  if (mode == "host" && args.size() == 2) return RegisterHost();
  if (mode == "frozen" && args.size() == 3) return Frozen(args[2]);
  if (mode == "flood" && args.size() == 3) return Flood(args[2], /*hostless=*/false);
  if (mode == "flood" && args.size() == 4 && args[3] == "hostless") return Flood(args[2], true);
  if (mode == "flap" && args.size() == 3) return Flap(args[2]);
  if (mode == "pixmap" && args.size() == 4) return Pixmap(args[2], args[3]);
  if (mode == "activate" && args.size() == 4) return Activate(args[2], args[3]);
  if (mode == "menu" && args.size() == 5) return ChooseFromMenu(args[2], args[3], args[4]);
  std::fprintf(stderr,
               "usage: sni_host watch LOG [hostless] | host | frozen|flap LOG | flood LOG "
               "[hostless] | pixmap|activate "
               "SERVICE PATH | menu SERVICE PATH LABEL\n");
  return 2;
}
