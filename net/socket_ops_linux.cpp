#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "net/socket_ops.h"

namespace net::sockets {

platform::NativeHandle Open(int family, int type, int protocol) {
  const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
  return fd < 0 ? platform::kNoHandle : fd;
}

int Close(platform::NativeHandle socket) { return close(socket); }

void ShutDown(platform::NativeHandle socket) { shutdown(socket, SHUT_RDWR); }

// A descriptor's inode is its socket's own; a newcomer with the same number has another.
std::uint64_t Identity(platform::NativeHandle socket) {
  struct stat status {};
  return fstat(socket, &status) == 0 ? static_cast<std::uint64_t>(status.st_ino) : 0;
}

bool HasPeer(platform::NativeHandle socket) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  return getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

// A peeked read of 0 bytes means the peer has closed its end.
bool PeerStillOpen(platform::NativeHandle socket) {
  char byte;
  const ssize_t n = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return true;
  if (n == 0) return false;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

bool IsIpv4Address(const std::string& text) {
  in_addr v4{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1;
}

const bool kSignalIsEvent = false;

platform::NativeHandle CreateSignal() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd < 0 ? platform::kNoHandle : fd;
}

void RaiseSignal(platform::NativeHandle signal) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(signal, &one, sizeof one);
}

void ClearSignal(platform::NativeHandle signal) {
  std::uint64_t pending = 0;
  [[maybe_unused]] const ssize_t drained = read(signal, &pending, sizeof pending);
}

void DestroySignal(platform::NativeHandle signal) { close(signal); }

}  // namespace net::sockets
