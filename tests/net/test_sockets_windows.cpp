// Winsock 2 first: <windows.h> alone would bring in the old Winsock declarations.
#include <winsock2.h>
#include <ws2tcpip.h>
// Then the rest of the system's declarations.
#include <windows.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/wait_handle.h"
#include "tests/net/test_sockets.h"

namespace net_test::sockets {
namespace {

SOCKET Native(platform::NativeHandle socket) { return static_cast<SOCKET>(socket); }

void StartUp() {
  if (!platform::StartSocketLayer()) throw std::runtime_error("Winsock could not be started");
}

// A shutdown here does not wake a thread blocked in recv() on the same socket, as the
// servers need it to. So a receive waits on the socket's events and on an event of the
// socket's own that ShutDown() sets.
class ShutDownSignals {
 public:
  HANDLE For(SOCKET socket) {
    std::lock_guard lock(mutex_);
    HANDLE& event = events_[socket];
    if (!event) event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
  }
  void Forget(SOCKET socket) {
    std::lock_guard lock(mutex_);
    if (const auto it = events_.find(socket); it != events_.end()) {
      CloseHandle(it->second);
      events_.erase(it);
    }
  }

 private:
  std::mutex mutex_;
  std::map<SOCKET, HANDLE> events_;
};

ShutDownSignals& ShutDowns() {
  static ShutDownSignals signals;
  return signals;
}

// Waits until socket has data or an end, or was shut down here; false for the latter.
bool WaitToReceive(SOCKET socket) {
  const HANDLE shut_down = ShutDowns().For(socket);
  const WSAEVENT network = WSACreateEvent();
  if (network == WSA_INVALID_EVENT) return true;  // a plain recv() then
  WSAEventSelect(socket, network, FD_READ | FD_CLOSE);
  const HANDLE handles[] = {network, shut_down};
  const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  // Back to a blocking socket, which the servers' sends expect.
  WSAEventSelect(socket, nullptr, 0);
  u_long blocking = 0;
  ioctlsocket(socket, FIONBIO, &blocking);
  WSACloseEvent(network);
  return woken == WAIT_OBJECT_0;
}

}  // namespace

std::pair<platform::NativeHandle, int> BindLoopback() {
  StartUp();
  const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closesocket(s);
    throw std::runtime_error("bind to 127.0.0.1 failed");
  }
  return {s, ntohs(address.sin_port)};
}

bool Listen(platform::NativeHandle socket) { return listen(Native(socket), 16) == 0; }

platform::NativeHandle Accept(platform::NativeHandle listening) {
  const SOCKET s = accept(Native(listening), nullptr, nullptr);
  return s == INVALID_SOCKET ? platform::kNoHandle : s;
}

long Receive(platform::NativeHandle socket, char* buffer, std::size_t size) {
  if (!WaitToReceive(Native(socket))) return 0;
  return recv(Native(socket), buffer, static_cast<int>(size), 0);
}

long SendSome(platform::NativeHandle socket, const char* bytes, std::size_t size) {
  return send(Native(socket), bytes, static_cast<int>(size), 0);
}

void ShutDown(platform::NativeHandle socket) {
  shutdown(Native(socket), SD_BOTH);
  SetEvent(ShutDowns().For(Native(socket)));
}

// Here a shutdown does not wake a thread blocked in accept(); closing the socket does.
void StopListening(platform::NativeHandle& listening) {
  closesocket(Native(listening));
  listening = platform::kNoHandle;
}

void Close(platform::NativeHandle socket) {
  ShutDowns().Forget(Native(socket));
  closesocket(Native(socket));
}

// Nothing is read unless select says a read would not wait.
bool PeerClosed(platform::NativeHandle socket) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Native(socket), &readable);
  timeval no_wait{0, 0};
  const int ready = select(0, &readable, nullptr, nullptr, &no_wait);
  if (ready == 0) return false;
  if (ready < 0) return true;
  char byte;
  const int n = recv(Native(socket), &byte, 1, MSG_PEEK);
  return n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK);
}

// An event object per socket (WSAEventSelect), waited on together with the event entries.
// An event records only what happens after it is attached, so what is ready already is
// found by select() first.
void WaitForSockets(std::span<const platform::WaitHandle> sockets, int timeout_ms) {
  if (!platform::ReadyNow(sockets).empty()) return;
  std::vector<HANDLE> handles;
  std::vector<std::pair<SOCKET, WSAEVENT>> attached;
  for (const auto& s : sockets) {
    if (s.event) {
      handles.push_back(reinterpret_cast<HANDLE>(s.handle));
      continue;
    }
    const WSAEVENT event = WSACreateEvent();
    const long wanted = (s.want_read ? FD_READ | FD_CLOSE : 0) |
                        (s.want_write ? FD_WRITE | FD_CONNECT | FD_CLOSE : 0);
    if (event == WSA_INVALID_EVENT) continue;
    if (WSAEventSelect(Native(s.handle), event, wanted) != 0) {
      WSACloseEvent(event);
      continue;
    }
    attached.emplace_back(Native(s.handle), event);
    handles.push_back(event);
  }
  if (handles.empty()) {
    Sleep(static_cast<DWORD>(timeout_ms));
  } else {
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                           static_cast<DWORD>(timeout_ms));
  }
  for (const auto& [socket, event] : attached) {
    WSAEventSelect(socket, nullptr, 0);
    WSACloseEvent(event);
  }
}

// Windows has no list of a process's sockets; its handles are tried in turn instead
// (handle values are multiples of 4, and these tests open only a few hundred).
int OpenSocketCount() {
  StartUp();
  int count = 0;
  for (std::uintptr_t value = 4; value < 0x4000; value += 4) {
    int type = 0;
    int length = sizeof type;
    if (getsockopt(static_cast<SOCKET>(value), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type),
                   &length) == 0) {
      ++count;
    }
  }
  return count;
}

void SetEnv(const char* name, const char* value) {
  _putenv_s(name, value ? value : "");
  SetEnvironmentVariableA(name, value);
}

}  // namespace net_test::sockets
