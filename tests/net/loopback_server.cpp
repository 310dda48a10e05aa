#include "tests/net/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace net_test {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Binds a new TCP socket to 127.0.0.1 on a port the system picks; returns fd and port.
std::pair<int, int> BindLoopback() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("bind to 127.0.0.1 failed");
  }
  return {fd, ntohs(address.sin_port)};
}

// Whether the client has closed this connection, judged without consuming anything.
bool PeerClosed(int fd) {
  char byte;
  const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace

Step ReadRequest() { return {Step::Kind::kReadRequest, {}, 0}; }
Step Send(std::string bytes) { return {Step::Kind::kSend, std::move(bytes), 0}; }
Step Pause(int ms) { return {Step::Kind::kPause, {}, ms}; }
Step Close() { return {Step::Kind::kClose, {}, 0}; }

int ConnectionRecord::RequestCount() const {
  int count = 0;
  for (auto pos = received.find("\r\n\r\n"); pos != std::string::npos;
       pos = received.find("\r\n\r\n", pos + 4)) {
    ++count;
  }
  return count;
}

LoopbackServer::LoopbackServer(std::vector<std::vector<Step>> scripts)
    : scripts_(std::move(scripts)) {
  if (scripts_.empty()) throw std::invalid_argument("a server needs at least one script");
  std::tie(listen_fd_, port_) = BindLoopback();
  if (listen(listen_fd_, 16) != 0) {
    close(listen_fd_);
    throw std::runtime_error("listen failed");
  }
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    shutdown(listen_fd_, SHUT_RDWR);  // wakes accept()
    for (const Connection& c : connections_) {
      if (c.fd >= 0) shutdown(c.fd, SHUT_RDWR);  // wakes recv()
    }
  }
  changed_.notify_all();
  acceptor_.join();
  for (Connection& c : connections_) c.thread.join();
  close(listen_fd_);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ConnectionRecord> LoopbackServer::Connections() const {
  std::lock_guard lock(mutex_);
  return records_;
}

bool LoopbackServer::WaitFor(
    const std::function<bool(const std::vector<ConnectionRecord>&)>& done,
    std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return done(records_); });
}

bool LoopbackServer::WaitForClientClose(std::size_t index, std::chrono::milliseconds timeout) const {
  return WaitFor(
      [index](const auto& records) {
        return records.size() > index && records[index].client_closed.has_value();
      },
      timeout);
}

bool LoopbackServer::WaitUntilAllFinished(std::chrono::milliseconds timeout) const {
  return WaitFor(
      [](const auto& records) {
        return std::all_of(records.begin(), records.end(), [](const auto& r) { return r.finished; });
      },
      timeout);
}

void LoopbackServer::CloseAllConnections() {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    if (records_[i].client_closed || records_[i].server_closed || connections_[i].fd < 0) continue;
    records_[i].server_closed = true;
    shutdown(connections_[i].fd, SHUT_RDWR);
  }
}

void LoopbackServer::AcceptLoop() {
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    std::lock_guard lock(mutex_);
    if (stopping_) {
      if (fd >= 0) close(fd);
      return;
    }
    if (fd < 0) continue;
    ConnectionRecord record;
    record.accepted = Clock::now();
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const bool closed = records_[i].client_closed || records_[i].server_closed ||
                          connections_[i].fd < 0 || PeerClosed(connections_[i].fd);
      if (!closed) ++record.earlier_still_open;
    }
    const std::size_t index = records_.size();
    records_.push_back(record);
    connections_.push_back({fd, std::thread([this, index, fd] { Serve(index, fd); })});
    changed_.notify_all();
  }
}

// Reads what has arrived; false once the client has closed (or the server is stopping).
bool LoopbackServer::ReadSome(std::size_t index, int fd) {
  char buffer[4096];
  const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
  std::lock_guard lock(mutex_);
  ConnectionRecord& record = records_[index];
  if (n > 0) {
    record.received.append(buffer, static_cast<std::size_t>(n));
  } else if (!record.server_closed && !stopping_) {
    record.client_closed = Clock::now();
  }
  changed_.notify_all();
  return n > 0;
}

void LoopbackServer::Serve(std::size_t index, int fd) {
  RunScript(index, fd);
  std::lock_guard lock(mutex_);
  close(fd);
  connections_[index].fd = -1;
  records_[index].finished = true;
  changed_.notify_all();
}

void LoopbackServer::RunScript(std::size_t index, int fd) {
  const auto& script = scripts_[std::min(index, scripts_.size() - 1)];
  std::size_t request_end = 0;
  for (const Step& step : script) {
    switch (step.kind) {
      case Step::Kind::kReadRequest:
        for (;;) {
          {
            std::lock_guard lock(mutex_);
            const auto pos = records_[index].received.find("\r\n\r\n", request_end);
            if (pos != std::string::npos) {
              request_end = pos + 4;
              break;
            }
          }
          if (!ReadSome(index, fd)) return;
        }
        break;
      case Step::Kind::kSend:
        for (std::size_t sent = 0; sent < step.bytes.size();) {
          const ssize_t n = send(fd, step.bytes.data() + sent, step.bytes.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) {
            ReadSome(index, fd);  // notes the client's close
            return;
          }
          sent += static_cast<std::size_t>(n);
        }
        break;
      case Step::Kind::kPause: {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::milliseconds(step.ms), [this] { return stopping_; })) {
          return;
        }
        break;
      }
      case Step::Kind::kClose: {
        std::lock_guard lock(mutex_);
        records_[index].server_closed = true;
        shutdown(fd, SHUT_RDWR);
        changed_.notify_all();
        return;
      }
    }
  }
  while (ReadSome(index, fd)) {
  }
}

RefusingPort::RefusingPort() { std::tie(fd_, port_) = BindLoopback(); }
RefusingPort::~RefusingPort() { close(fd_); }

int OpenFdCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

}  // namespace net_test
