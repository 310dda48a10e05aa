#include "ui/qt/event_wait.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace ui::qt {
namespace {

// What one wait watches besides Qt's own events. Every watch fires at most once and
// then goes quiet, so an outer wait's socket that stays ready does not keep waking a
// nested wait.
class WaitSources {
 public:
  WaitSources() = default;
  WaitSources(const WaitSources&) = delete;
  WaitSources& operator=(const WaitSources&) = delete;

  ~WaitSources() {
    notifiers_.clear();
    if (timer_fd_ >= 0) ::close(timer_fd_);
  }

  void WatchSocket(int fd, QSocketNotifier::Type type) {
    auto* notifier = Add(fd, type);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier] { notifier->setEnabled(false); });
  }

  // The boot clock keeps running while the machine sleeps, unlike Qt's own timers.
  void WatchTimeout(std::uint32_t timeout_ms) {
    timer_fd_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec due{};
    due.it_value.tv_sec = timeout_ms / 1000;
    due.it_value.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
    if (timer_fd_ < 0 || ::timerfd_settime(timer_fd_, 0, &due, nullptr) != 0) {
      // Without a timer descriptor, a plain timer still ends the wait (if not across a
      // suspend).
      fallback_.setSingleShot(true);
      fallback_.start(static_cast<int>(std::min<std::uint32_t>(timeout_ms, INT32_MAX)));
      return;
    }
    auto* notifier = Add(timer_fd_, QSocketNotifier::Read);
    const int fd = timer_fd_;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd] {
      notifier->setEnabled(false);
      std::uint64_t expirations = 0;
      [[maybe_unused]] const ssize_t got = ::read(fd, &expirations, sizeof expirations);
    });
  }

 private:
  QSocketNotifier* Add(int fd, QSocketNotifier::Type type) {
    notifiers_.push_back(std::make_unique<QSocketNotifier>(fd, type));
    return notifiers_.back().get();
  }

  std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
  int timer_fd_ = -1;
  QTimer fallback_;
};

}  // namespace

void ProcessWaitingEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void WaitForEvents(std::optional<std::uint32_t> timeout_ms, std::span<const WaitFd> fds) {
  if (timeout_ms && *timeout_ms == 0) {
    ProcessWaitingEvents();
    return;
  }
  WaitSources sources;
  for (const WaitFd& watched : fds) {
    if (watched.fd < 0) continue;
    if (watched.read) sources.WatchSocket(watched.fd, QSocketNotifier::Read);
    if (watched.write) sources.WatchSocket(watched.fd, QSocketNotifier::Write);
  }
  if (timeout_ms) sources.WatchTimeout(*timeout_ms);
  // Blocks until something arrives and dispatches it; then the rest that came with it.
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
}

}  // namespace ui::qt
