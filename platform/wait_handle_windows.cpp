// Winsock 2 first: <windows.h> alone would bring in the old Winsock declarations.
#include <winsock2.h>

#include "platform/wait_handle.h"

namespace platform {
namespace {

SOCKET AsSocket(NativeHandle handle) { return static_cast<SOCKET>(handle); }

}  // namespace

// Started once and never cleaned up: a socket may be in use until the process ends.
bool StartSocketLayer() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// A connection attempt that failed shows up among the exceptions, not as writable.
std::vector<ReadySocket> ReadyNow(std::span<const WaitHandle> handles) {
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  unsigned count = 0;
  const auto watched = [](const WaitHandle& h) {
    return !h.event && h.handle != kNoHandle && (h.want_read || h.want_write);
  };
  for (const WaitHandle& h : handles) {
    if (!watched(h)) continue;
    if (count == FD_SETSIZE) break;
    if (h.want_read) FD_SET(AsSocket(h.handle), &readable);
    if (h.want_write) FD_SET(AsSocket(h.handle), &writable);
    FD_SET(AsSocket(h.handle), &failed);
    ++count;
  }
  std::vector<ReadySocket> ready;
  timeval no_wait{0, 0};
  if (count == 0 || select(0, &readable, &writable, &failed, &no_wait) <= 0) return ready;
  for (const WaitHandle& h : handles) {
    if (!watched(h)) continue;
    const SOCKET s = AsSocket(h.handle);
    const ReadySocket r{h.handle, FD_ISSET(s, &readable) != 0, FD_ISSET(s, &writable) != 0,
                        FD_ISSET(s, &failed) != 0};
    if (r.readable || r.writable || r.failed) ready.push_back(r);
  }
  return ready;
}

}  // namespace platform
