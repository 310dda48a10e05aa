// Winsock 2 first: <windows.h> alone would bring in the old Winsock declarations.
#include <winsock2.h>
#include <ws2tcpip.h>
// Then the rest of the system's declarations.
#include <windows.h>

#include <map>
#include <mutex>

#include "net/socket_ops.h"
#include "platform/wait_handle.h"

namespace net::sockets {
namespace {

// Windows hands a closed socket's number out again like any handle's and has nothing like
// an inode to tell the two apart, so every socket opened here gets a serial of its own.
struct Serials {
  std::mutex mutex;
  std::map<platform::NativeHandle, std::uint64_t> by_socket;
  std::uint64_t last = 0;
};

Serials& OpenedHere() {
  static Serials serials;
  return serials;
}

SOCKET Native(platform::NativeHandle socket) { return static_cast<SOCKET>(socket); }

bool IsOpenSocket(platform::NativeHandle socket) {
  int type = 0;
  int length = sizeof type;
  return getsockopt(Native(socket), SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) ==
         0;
}

}  // namespace

platform::NativeHandle Open(int family, int type, int protocol) {
  if (!platform::StartSocketLayer()) return platform::kNoHandle;
  const SOCKET s = socket(family, type, protocol);
  if (s == INVALID_SOCKET) return platform::kNoHandle;
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  Serials& serials = OpenedHere();
  std::lock_guard lock(serials.mutex);
  serials.by_socket[s] = ++serials.last;
  return s;
}

int Close(platform::NativeHandle socket) {
  {
    Serials& serials = OpenedHere();
    std::lock_guard lock(serials.mutex);
    serials.by_socket.erase(socket);
  }
  return closesocket(Native(socket)) == 0 ? 0 : -1;
}

void ShutDown(platform::NativeHandle socket) { shutdown(Native(socket), SD_BOTH); }

// A socket that was closed elsewhere and whose number went to a socket opened here has
// that one's serial. One opened elsewhere, with no serial, counts as a stranger.
std::uint64_t Identity(platform::NativeHandle socket) {
  if (!IsOpenSocket(socket)) return 0;
  Serials& serials = OpenedHere();
  std::lock_guard lock(serials.mutex);
  const auto it = serials.by_socket.find(socket);
  return it == serials.by_socket.end() ? ~std::uint64_t{0} : it->second;
}

bool HasPeer(platform::NativeHandle socket) {
  sockaddr_storage peer{};
  int length = sizeof peer;
  return getpeername(Native(socket), reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// A socket given back by curl may be blocking, so nothing is read unless select says a
// read would not wait; then a peeked read of 0 bytes means the peer has closed its end.
bool PeerStillOpen(platform::NativeHandle socket) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(Native(socket), &readable);
  timeval no_wait{0, 0};
  const int ready = select(0, &readable, nullptr, nullptr, &no_wait);
  if (ready == 0) return true;
  if (ready < 0) return false;
  char byte;
  const int n = recv(Native(socket), &byte, 1, MSG_PEEK);
  if (n > 0) return true;
  if (n == 0) return false;
  return WSAGetLastError() == WSAEWOULDBLOCK;
}

bool IsIpv4Address(const std::string& text) {
  if (!platform::StartSocketLayer()) return false;
  in_addr v4{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1;
}

// A manual-reset event object: it stays set until cleared, like an unread eventfd.
const bool kSignalIsEvent = true;

platform::NativeHandle CreateSignal() {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event ? reinterpret_cast<platform::NativeHandle>(event) : platform::kNoHandle;
}

void RaiseSignal(platform::NativeHandle signal) { SetEvent(reinterpret_cast<HANDLE>(signal)); }
void ClearSignal(platform::NativeHandle signal) { ResetEvent(reinterpret_cast<HANDLE>(signal)); }
void DestroySignal(platform::NativeHandle signal) { CloseHandle(reinterpret_cast<HANDLE>(signal)); }

}  // namespace net::sockets
