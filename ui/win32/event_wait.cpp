/*
 * Blocks the thread in one system wait over sockets, event objects and the message queue, then
 * dispatches the messages that have come. Wait polls the handles, attaches an event object to each
 * socket it will watch, polls again and sleeps only if nothing is ready. It does not report what
 * ended the wait, so callers must look at their handles themselves.
 */
#include "ui/win32/event_wait.h"

#include <algorithm>
#include <stdexcept>

#include "ui/win32/model_call.h"
#include "ui/win32/windows_api.h"

namespace ui::win32 {
namespace {

SOCKET AsSocket(platform::NativeHandle handle) { return static_cast<SOCKET>(handle); }

}  // namespace

void DispatchWaitingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    // An exception kept by CallModel leaves here, after DispatchMessageW has returned; messages
    // not yet taken stay queued.
    RethrowModelError();
  }
}

EventWait::EventWait() {
  if (!platform::StartSocketLayer()) throw std::runtime_error("Cannot start the socket layer");
}

EventWait::~EventWait() {
  for (void* event : free_events_) WSACloseEvent(static_cast<WSAEVENT>(event));
}

void EventWait::Wait(std::optional<std::uint32_t> timeout_ms,
                     std::span<const platform::WaitHandle> handles) {
  struct Selected {
    SOCKET socket;
    WSAEVENT event;
  };
  std::vector<Selected> selected;
  std::vector<HANDLE> wait_objects;
  const auto release = [&] {
    for (const Selected& s : selected) {
      WSAEventSelect(s.socket, nullptr, 0);  // the socket stays non-blocking
      // A pooled event left signalled would end the next wait that borrows it at once.
      WSAResetEvent(s.event);
      free_events_.push_back(s.event);
    }
    selected.clear();
  };

  bool ready_now = !platform::ReadyNow(handles).empty();
  for (const platform::WaitHandle& watched : handles) {
    if (ready_now) break;
    if (watched.handle == platform::kNoHandle) continue;
    if (wait_objects.size() + 1 >= MAXIMUM_WAIT_OBJECTS) break;  // the message queue takes one
    if (watched.event) {
      wait_objects.push_back(reinterpret_cast<HANDLE>(watched.handle));
      continue;
    }
    long interest = 0;
    // FD_ACCEPT covers a listening socket; FD_CLOSE is in both sets so that a hang-up wakes
    // readers and writers alike.
    if (watched.want_read) interest |= FD_READ | FD_CLOSE | FD_ACCEPT;
    if (watched.want_write) interest |= FD_WRITE | FD_CONNECT | FD_CLOSE;
    if (interest == 0) continue;
    WSAEVENT event;
    if (!free_events_.empty()) {
      event = static_cast<WSAEVENT>(free_events_.back());
      free_events_.pop_back();
    } else {
      event = WSACreateEvent();
      if (event == WSA_INVALID_EVENT) continue;
    }
    if (WSAEventSelect(AsSocket(watched.handle), event, interest) != 0) {
      free_events_.push_back(event);
      continue;
    }
    selected.push_back({AsSocket(watched.handle), event});
    wait_objects.push_back(event);
  }
  // Readiness that came between the first look and the selection is seen here.
  if (!ready_now && !selected.empty()) ready_now = !platform::ReadyNow(handles).empty();

  // Even when something is ready and the sleep is skipped, the messages below are still
  // dispatched.
  if (!ready_now) {
    const DWORD timeout = timeout_ms ? static_cast<DWORD>(*timeout_ms) : INFINITE;
    // Waiting for input already in the queue but not yet taken, too.
    MsgWaitForMultipleObjectsEx(
        static_cast<DWORD>(wait_objects.size()), wait_objects.data(),
        timeout == INFINITE ? INFINITE : std::min<DWORD>(timeout, INFINITE - 1), QS_ALLINPUT,
        MWMO_INPUTAVAILABLE);
  }
  // Must precede the dispatch: a handler may call Wait again, and a socket has only one event
  // selection at a time. It also returns the events to the pool before a model error can be
  // thrown.
  release();
  DispatchWaitingMessages();
}

}  // namespace ui::win32
