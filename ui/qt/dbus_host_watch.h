#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

class QDBusServiceWatcher;

namespace ui::qt {

// What the session's watcher of the D-Bus item protocol says about a host (the part of a
// panel that shows the icons), asked on a connection of the program's own. Nothing here
// blocks: each question is sent without waiting, and a watcher that has not answered
// within a short time counts as silent (a hung panel). The watcher's name changing hands
// and its signal that a host registered have it asked again, but one question at a time:
// what comes while one is under way only has it asked once more after the answer, a
// moment later, and the signal is not even listened for until then, so a watcher that
// floods its signal or a name that keeps changing hands costs little. Each change wakes
// the event loop.
class DBusHostWatch : public QObject {
  Q_OBJECT

 public:
  DBusHostWatch();
  ~DBusHostWatch() override;

  // The last answer said that a host is there.
  bool HostRegistered() const { return answer_ == Answer::Host; }
  // The watcher, if any, has given its answer or failed to in time: there is no
  // question the toolkit could hang on.
  bool Settled() const { return answer_ != Answer::Awaited; }
  // The watcher owns its name but did not answer in time.
  bool Silent() const { return answer_ == Answer::Silent; }

  static constexpr int kAnswerTimeout_ms = 1000;
  static constexpr int kAskSpacing_ms = 250;

 private slots:
  void HostRegisteredSignal();

 private:
  enum class Answer { Awaited, NoWatcher, NoHost, Host, Silent };

  void Listen(bool listen);
  void OwnerChanged(const QString& new_owner);
  void Ask();
  void Send();

  QString connection_name_;
  QDBusConnection bus_;
  Answer answer_ = Answer::Awaited;
  bool asking_ = false;     // a question is under way
  bool ask_again_ = false;  // something happened since it was sent
  bool listening_ = false;  // for the watcher's owner and its signal that a host registered
  QDBusServiceWatcher* owner_watch_ = nullptr;
  // Counts the watcher's changes of owner, so that an answer from an earlier owner is
  // not taken for the present one's.
  unsigned owner_changes_ = 0;
  QTimer spacing_;
};

}  // namespace ui::qt
