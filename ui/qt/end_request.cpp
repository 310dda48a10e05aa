#include "ui/qt/end_request.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QString>
#include <cerrno>
#include <cstdlib>

namespace ui::qt {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// What the pipe carries when the display connection was lost; the signals carry their
// numbers, which are never 0.
constexpr char kDisplayLost = 0;

int signal_pipe[2] = {-1, -1};
EndRequestWatcher* live_watcher = nullptr;
pthread_t ui_thread;
bool at_exit_registered = false;
QtMessageHandler passed_on = nullptr;

// Hands a request to the user-interface thread from any thread or signal handler.
void PassRequest(char what) {
  // A full pipe already holds a request: losing this byte loses nothing.
  [[maybe_unused]] const ssize_t written = write(signal_pipe[1], &what, 1);
  // The grace period counts from the first request not yet taken; a later one does not
  // put it off.
  const unsigned left = alarm(0);
  alarm(left != 0 ? left : kEndGrace_s);
}

void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  PassRequest(static_cast<char>(signal_number));
  errno = saved_errno;
}

// The user-interface thread did not take the request in time: end without it.
void OnGraceOver(int /*signal_number*/) { ::_exit(0); }

// Qt's Wayland plugin says this when its connection to the compositor breaks (the
// compositor ended or crashed) or fails otherwise, and then ends the process with
// _exit(1), which no atexit() handler sees: from the user-interface thread or from its
// event thread, whichever notices first, often both at once.
bool IsWaylandConnectionLoss(const QString& message) {
  return message.startsWith(QLatin1String("The Wayland connection "));
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (passed_on) passed_on(type, context, message);
  if (IsWaylandConnectionLoss(message)) EndRequestWatcher::DisplayLost();
}

}  // namespace

void CatchEndingSignals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  signal(SIGPIPE, SIG_IGN);
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    signal_pipe[0] = signal_pipe[1] = -1;
    return;  // the signals keep their default: they end the program at once
  }
  struct sigaction grace {};
  grace.sa_handler = &OnGraceOver;
  sigemptyset(&grace.sa_mask);
  sigaction(SIGALRM, &grace, nullptr);

  struct sigaction action {};
  action.sa_handler = &OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : kEndingSignals) {
    // A signal we were started with ignored (nohup does that to SIGHUP) stays ignored:
    // whoever started us asked for it.
    struct sigaction inherited {};
    if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signal_number, &action, nullptr);
  }
}

EndRequestWatcher::EndRequestWatcher(std::function<void()> display_gone,
                                     std::function<void()> request_end)
    : display_gone_(std::move(display_gone)), request_end_(std::move(request_end)) {
  live_watcher = this;
  ui_thread = pthread_self();
  if (!at_exit_registered) at_exit_registered = std::atexit(&EndRequestWatcher::AtExit) == 0;
  passed_on = qInstallMessageHandler(&OnQtMessage);

  CatchEndingSignals();
  if (signal_pipe[0] < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signal_pipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    char drained[64];
    bool display_lost = false;
    ssize_t got = 0;
    while ((got = read(signal_pipe[0], drained, sizeof drained)) > 0) {
      for (ssize_t i = 0; i < got; ++i) display_lost = display_lost || drained[i] == kDisplayLost;
    }
    alarm(0);  // taken: the program ends its own way, however long its saving takes
    if (display_lost) display_gone_();
    request_end_();
  });
}

EndRequestWatcher::~EndRequestWatcher() {
  // From here on the program ends by its own path; a signal that comes meanwhile only
  // writes to the pipe, which is never read again.
  notifier_.reset();
  live_watcher = nullptr;
  qInstallMessageHandler(passed_on);
}

void EndRequestWatcher::AtExit() {
  // Only an exit() that nobody of ours asked for, on the user-interface thread, while the
  // windows still exist: the program's own ways out end with _exit() or after the watcher.
  if (pthread_equal(pthread_self(), ui_thread)) TakeDisplayLoss();
}

void EndRequestWatcher::DisplayLost() {
  if (pthread_equal(pthread_self(), ui_thread)) {
    TakeDisplayLoss();
    return;
  }
  if (signal_pipe[1] < 0) return;
  // Another thread of the toolkit's: the user-interface thread takes the request from the
  // pipe, and this thread must not go on to end the process meanwhile. It stays here
  // until the program has ended, or the grace period has.
  PassRequest(kDisplayLost);
  for (;;) pause();
}

void EndRequestWatcher::TakeDisplayLoss() {
  EndRequestWatcher* watcher = live_watcher;
  if (!watcher) return;
  live_watcher = nullptr;
  watcher->display_gone_();
  watcher->request_end_();
}

}  // namespace ui::qt
