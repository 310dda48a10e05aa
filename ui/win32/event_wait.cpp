#include "ui/win32/event_wait.h"

#include <algorithm>
#include <stdexcept>

#include "ui/win32/model_call.h"
#include "ui/win32/windows_api.h"

namespace ui::win32 {
namespace {

SOCKET AsSocket(NativeHandle handle) { return static_cast<SOCKET>(handle); }

// Whether one of the sockets is ready now (or has failed to connect), without waiting.
bool AnySocketReady(std::span<const WaitFd> fds) {
  fd_set reads, writes, errors;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  FD_ZERO(&errors);
  unsigned count = 0;
  for (const WaitFd& fd : fds) {
    if (fd.event || fd.fd == kNoHandle || (!fd.want_read && !fd.want_write)) continue;
    if (count == FD_SETSIZE) break;
    if (fd.want_read) FD_SET(AsSocket(fd.fd), &reads);
    if (fd.want_write) {
      FD_SET(AsSocket(fd.fd), &writes);
      FD_SET(AsSocket(fd.fd), &errors);  // a failed connect shows here, not as writable
    }
    ++count;
  }
  if (count == 0) return false;
  timeval now{0, 0};
  return select(0, &reads, &writes, &errors, &now) > 0;
}

}  // namespace

void DispatchWaitingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
    RethrowModelError();
  }
}

EventWait::EventWait() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
    throw std::runtime_error("Cannot start the socket layer");
  }
}

EventWait::~EventWait() {
  for (void* event : free_events_) WSACloseEvent(static_cast<WSAEVENT>(event));
  WSACleanup();
}

void EventWait::Wait(std::optional<std::uint32_t> timeout_ms, std::span<const WaitFd> fds) {
  struct Selected {
    SOCKET socket;
    WSAEVENT event;
  };
  std::vector<Selected> selected;
  std::vector<HANDLE> handles;
  const auto release = [&] {
    for (const Selected& s : selected) {
      WSAEventSelect(s.socket, nullptr, 0);  // the socket stays non-blocking
      WSAResetEvent(s.event);
      free_events_.push_back(s.event);
    }
    selected.clear();
  };

  bool ready_now = AnySocketReady(fds);
  for (const WaitFd& fd : fds) {
    if (ready_now) break;
    if (fd.fd == kNoHandle) continue;
    if (handles.size() + 1 >= MAXIMUM_WAIT_OBJECTS) break;  // the message queue takes one
    if (fd.event) {
      handles.push_back(reinterpret_cast<HANDLE>(fd.fd));
      continue;
    }
    long interest = 0;
    if (fd.want_read) interest |= FD_READ | FD_CLOSE | FD_ACCEPT;
    if (fd.want_write) interest |= FD_WRITE | FD_CONNECT | FD_CLOSE;
    if (interest == 0) continue;
    WSAEVENT event;
    if (!free_events_.empty()) {
      event = static_cast<WSAEVENT>(free_events_.back());
      free_events_.pop_back();
    } else {
      event = WSACreateEvent();
      if (event == WSA_INVALID_EVENT) continue;
    }
    if (WSAEventSelect(AsSocket(fd.fd), event, interest) != 0) {
      free_events_.push_back(event);
      continue;
    }
    selected.push_back({AsSocket(fd.fd), event});
    handles.push_back(event);
  }
  // Readiness that came between the first look and the selection is seen here.
  if (!ready_now && !selected.empty()) ready_now = AnySocketReady(fds);

  if (!ready_now) {
    const DWORD timeout = timeout_ms ? static_cast<DWORD>(*timeout_ms) : INFINITE;
    // Waiting for input already in the queue but not yet taken, too.
    MsgWaitForMultipleObjectsEx(
        static_cast<DWORD>(handles.size()), handles.data(),
        timeout == INFINITE ? INFINITE : std::min<DWORD>(timeout, INFINITE - 1), QS_ALLINPUT,
        MWMO_INPUTAVAILABLE);
  }
  release();
  DispatchWaitingMessages();
}

}  // namespace ui::win32
