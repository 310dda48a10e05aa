/*
 * Carries out the test servers' and pump's socket calls with plain Linux system calls. Shutting a
 * socket down is enough here to wake a thread blocked on it, so no extra signalling is needed.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "tests/net/test_sockets.h"

namespace net_test::sockets {

std::pair<platform::NativeHandle, int> BindLoopback() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left at 0, so bind picks a free one, and getsockname writes it back into the same
  // struct.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("bind to 127.0.0.1 failed");
  }
  return {fd, ntohs(address.sin_port)};
}

bool Listen(platform::NativeHandle socket) { return listen(socket, 16) == 0; }

platform::NativeHandle Accept(platform::NativeHandle listening) {
  const int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? platform::kNoHandle : fd;
}

long Receive(platform::NativeHandle socket, char* buffer, std::size_t size) {
  return recv(socket, buffer, size, 0);
}

long SendSome(platform::NativeHandle socket, const char* bytes, std::size_t size) {
  // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and end the test
  // program instead of returning an error.
  return send(socket, bytes, size, MSG_NOSIGNAL);
}

void ShutDown(platform::NativeHandle socket) { shutdown(socket, SHUT_RDWR); }
// The descriptor stays open and listening keeps its value, so the caller still has to close it.
void StopListening(platform::NativeHandle& listening) { shutdown(listening, SHUT_RDWR); }
void Close(platform::NativeHandle socket) { close(socket); }

bool PeerClosed(platform::NativeHandle socket) {
  char byte;
  const ssize_t n = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  // 0 is the end of the stream, and an error such as a reset counts as closed too. EAGAIN only
  // means a quiet, open connection.
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void WaitForSockets(std::span<const platform::WaitHandle> sockets, int timeout_ms) {
  std::vector<pollfd> polled;
  for (const auto& s : sockets) {
    polled.push_back(
        {s.handle, short((s.want_read ? POLLIN : 0) | (s.want_write ? POLLOUT : 0)), 0});
  }
  poll(polled.data(), polled.size(), timeout_ms);
}

int OpenSocketCount() {
  int count = 0;
  // The iterator's own descriptor is counted as well, but in each call alike, so comparing two
  // counts still works.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

void SetEnv(const char* name, const char* value) {
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace net_test::sockets
