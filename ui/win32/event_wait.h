#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/wait_handle.h"

namespace ui::win32 {

// Dispatches the window messages already waiting, then returns.
void DispatchWaitingMessages();

// Sleeps until a window message arrives, a watched socket or event object is ready or the
// timeout has passed, then dispatches the waiting messages. No processor is used while
// nothing happens: the thread blocks in one system wait on the message queue, one event
// object per socket (set by the socket layer) and the event objects given.
//
// Sockets are watched through the socket layer's event selection, which leaves them in
// non-blocking mode: the program watches only the HTTP client's sockets, which are
// non-blocking anyway. A socket that is ready already when the wait begins ends it at once.
// Waits nest; each one selects its sockets for its own time only.
class EventWait {
 public:
  EventWait();  // starts the socket layer; throws std::runtime_error when it cannot
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  void Wait(std::optional<std::uint32_t> timeout_ms, std::span<const platform::WaitHandle> handles);

 private:
  // One event object per watched socket, kept for reuse: a transfer waits many times.
  std::vector<void*> free_events_;
};

}  // namespace ui::win32
