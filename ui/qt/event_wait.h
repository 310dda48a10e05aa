#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/wait_handle.h"

class QSocketNotifier;

namespace ui::qt {

// Dispatches the events already waiting, then returns.
void ProcessWaitingEvents();

// Sleeps in Qt's event loop until a Qt event arrives, a watched descriptor is ready or a
// timeout has passed (counted on the boot clock, so a suspend does not stretch it), then
// dispatches what is waiting.
//
// A wait comes every few milliseconds during a transfer, so it must cost little: one
// descriptor set (epoll) and one timer descriptor serve every wait for the object's life,
// and Qt watches only the set, through one notifier that stays enabled. A wait re-arms
// what it watches instead of making and removing Qt notifiers, which would change the
// event loop's own list of descriptors and wake it once more for every change.
//
// Waits nest (a handler that runs from inside a wait may wait itself): each one watches
// its own descriptors and timeout while it runs. A descriptor wakes a wait once and then
// goes quiet until watched again, so a socket that stays ready does not keep waking a
// nested wait; whatever a wait still watches when it ends is no longer watched after it.
// Needs the Qt application object for its whole life.
class EventWait {
 public:
  EventWait();  // throws std::runtime_error when the system gives no descriptors
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  void Wait(std::optional<std::uint32_t> timeout_ms, std::span<const platform::WaitHandle> handles);

 private:
  struct Watch {
    int fd;
    std::uint32_t events;  // EPOLLIN and/or EPOLLOUT
    bool armed;            // not yet seen ready in this wait
  };
  struct Frame {
    std::optional<timespec> deadline;  // on the boot clock
    std::size_t first_watch;           // its watches are watches_[first_watch...]
  };

  void Begin(std::optional<std::uint32_t> timeout_ms, std::span<const platform::WaitHandle> handles,
             bool& ready_now);
  void End();
  bool Arm(int fd);  // false: the descriptor cannot be watched (a plain file, say)
  void ArmTimer();
  void TakeReadiness();

  int set_fd_ = -1;
  int timer_fd_ = -1;
  bool timer_running_ = false;  // set and not yet expired
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<Frame> frames_;   // innermost last
  std::vector<Watch> watches_;  // of every frame, in the frames' order
};

}  // namespace ui::qt
