#include "ui/qt/event_wait.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <stdexcept>

namespace ui::qt {
namespace {

bool Earlier(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

// The boot clock keeps running while the machine sleeps, unlike Qt's own timers.
timespec BootTimeIn(std::uint32_t ms) {
  timespec at{};
  clock_gettime(CLOCK_BOOTTIME, &at);
  at.tv_sec += static_cast<time_t>(ms / 1000);
  at.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (at.tv_nsec >= 1000000000L) {
    at.tv_nsec -= 1000000000L;
    ++at.tv_sec;
  }
  return at;
}

}  // namespace

void ProcessWaitingEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

EventWait::EventWait()
    : set_fd_(epoll_create1(EPOLL_CLOEXEC)),
      timer_fd_(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
  epoll_event timer{};
  timer.events = EPOLLIN;
  timer.data.fd = timer_fd_;
  if (set_fd_ < 0 || timer_fd_ < 0 || epoll_ctl(set_fd_, EPOLL_CTL_ADD, timer_fd_, &timer) != 0) {
    if (set_fd_ >= 0) close(set_fd_);
    if (timer_fd_ >= 0) close(timer_fd_);
    throw std::runtime_error("no descriptors left to wait on");
  }
  notifier_ = std::make_unique<QSocketNotifier>(set_fd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [this] { TakeReadiness(); });
}

EventWait::~EventWait() {
  notifier_.reset();
  close(set_fd_);
  close(timer_fd_);
}

void EventWait::Wait(std::optional<std::uint32_t> timeout_ms,
                     std::span<const platform::WaitHandle> handles) {
  if (timeout_ms && *timeout_ms == 0) {
    ProcessWaitingEvents();
    return;
  }
  bool ready_now = false;
  Begin(timeout_ms, handles, ready_now);
  struct Ending {
    EventWait& wait;
    ~Ending() { wait.End(); }
  } ending{*this};
  // Blocks until something arrives, then dispatches everything that is there. What the
  // dispatch itself posts is served by the caller's next wait, which follows at once.
  QCoreApplication::processEvents(ready_now ? QEventLoop::AllEvents
                                            : QEventLoop::WaitForMoreEvents);
}

void EventWait::Begin(std::optional<std::uint32_t> timeout_ms,
                      std::span<const platform::WaitHandle> handles, bool& ready_now) {
  frames_.push_back(Frame{std::nullopt, watches_.size()});
  for (const platform::WaitHandle& watched : handles) {
    if (watched.handle < 0 || !(watched.want_read || watched.want_write)) continue;
    const std::uint32_t events =
        (watched.want_read ? EPOLLIN : 0u) | (watched.want_write ? EPOLLOUT : 0u);
    watches_.push_back(Watch{watched.handle, events, true});
    if (Arm(watched.handle)) continue;
    watches_.back().armed = false;
    // A plain file cannot be watched, and is always ready, as poll() would say; a
    // descriptor that is not open is left out, as Qt leaves out such a notifier.
    if (errno == EPERM) ready_now = true;
  }
  if (timeout_ms) {
    frames_.back().deadline = BootTimeIn(*timeout_ms);
    ArmTimer();
  }
}

void EventWait::End() {
  const Frame frame = frames_.back();
  frames_.pop_back();
  // What this wait still watches goes quiet, unless an outer wait watches it too.
  for (std::size_t i = watches_.size(); i-- > frame.first_watch;) {
    const Watch watch = watches_[i];
    watches_.pop_back();
    if (watch.armed) Arm(watch.fd);
  }
  if (frame.deadline) ArmTimer();
}

// Sets what fd is watched for to what the waits under way still want of it.
bool EventWait::Arm(int fd) {
  std::uint32_t wanted = 0;
  for (const Watch& watch : watches_) {
    if (watch.fd == fd && watch.armed) wanted |= watch.events;
  }
  if (wanted == 0) {
    // Removed, not just disarmed: a hang-up would still be reported on a disarmed one.
    return epoll_ctl(set_fd_, EPOLL_CTL_DEL, fd, nullptr) == 0 || errno == ENOENT;
  }
  epoll_event watched{};
  // Reported once, then quiet until armed again.
  watched.events = wanted | EPOLLONESHOT;
  watched.data.fd = fd;
  if (epoll_ctl(set_fd_, EPOLL_CTL_MOD, fd, &watched) == 0) return true;
  return errno == ENOENT && epoll_ctl(set_fd_, EPOLL_CTL_ADD, fd, &watched) == 0;
}

// Sets the timer to the earliest deadline of the waits under way, or stops it.
void EventWait::ArmTimer() {
  const timespec* earliest = nullptr;
  for (const Frame& frame : frames_) {
    if (frame.deadline && (!earliest || Earlier(*frame.deadline, *earliest))) {
      earliest = &*frame.deadline;
    }
  }
  itimerspec due{};
  if (earliest) {
    due.it_value = *earliest;
    // An expiry not yet read is dropped by setting the timer anew.
    timerfd_settime(timer_fd_, TFD_TIMER_ABSTIME, &due, nullptr);
    timer_running_ = true;
  } else if (timer_running_) {
    timerfd_settime(timer_fd_, 0, &due, nullptr);
    timer_running_ = false;
  }
}

// The set is readable: note what is ready, which quietens it.
void EventWait::TakeReadiness() {
  epoll_event ready[16];
  const int count = epoll_wait(set_fd_, ready, 16, 0);
  for (int i = 0; i < count; ++i) {
    const int fd = ready[i].data.fd;
    if (fd == timer_fd_) {
      std::uint64_t expirations = 0;
      [[maybe_unused]] const ssize_t got = read(timer_fd_, &expirations, sizeof expirations);
      timer_running_ = false;
      continue;
    }
    for (Watch& watch : watches_) {
      if (watch.fd == fd) watch.armed = false;
    }
  }
}

}  // namespace ui::qt
