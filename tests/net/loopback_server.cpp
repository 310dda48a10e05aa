/*
 * Plays scripted TCP conversations and records what each client does. One thread accepts
 * connections and starts a thread per connection, which works through its script and then reads
 * until the stream ends. A record and its connection share an index, and mutex_ guards both lists
 * and stopping_. Changes are announced through changed_, which wakes tests waiting on the records
 * as well as scripted pauses. Other threads may only shut an accepted socket down to wake its
 * thread; once being served, it is closed by that thread.
 */
#include "tests/net/loopback_server.h"

#include <algorithm>
#include <stdexcept>

#include "tests/net/test_sockets.h"

namespace net_test {

using namespace sockets;

Step ReadRequest() { return {Step::Kind::kReadRequest, {}, 0}; }
Step Send(std::string bytes) { return {Step::Kind::kSend, std::move(bytes), 0}; }
Step Pause(int ms) { return {Step::Kind::kPause, {}, ms}; }
Step Close() { return {Step::Kind::kClose, {}, 0}; }

// Counts the empty lines that end request heads, going on 4 characters past each match. Two heads
// and half of a third give 2.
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
  // RunScript picks the last script by scripts_.size() - 1, which would wrap around on an empty
  // list.
  if (scripts_.empty()) throw std::invalid_argument("a server needs at least one script");
  std::tie(listen_fd_, port_) = BindLoopback();
  if (!Listen(listen_fd_)) {
    // The destructor does not run when a constructor throws, so the socket has to be closed here.
    Close(listen_fd_);
    throw std::runtime_error("listen failed");
  }
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
  {
    std::lock_guard lock(mutex_);
    // Set before anything is woken, so that the acceptor returns instead of accepting again and
    // ReadSome does not take the shutdown for the client's close.
    stopping_ = true;
    StopListening(listen_fd_);  // wakes accept()
    for (const Connection& c : connections_) {
      if (c.fd != platform::kNoHandle) ShutDown(c.fd);  // wakes recv()
    }
  }
  changed_.notify_all();
  // The acceptor goes first: after that connections_ can no longer grow and is walked without the
  // lock. Holding the lock while joining would deadlock, as Serve needs it to finish.
  acceptor_.join();
  for (Connection& c : connections_) c.thread.join();
  if (listen_fd_ != platform::kNoHandle) Close(listen_fd_);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ConnectionRecord> LoopbackServer::Connections() const {
  std::lock_guard lock(mutex_);
  return records_;
}

bool LoopbackServer::WaitFor(const std::function<bool(const std::vector<ConnectionRecord>&)>& done,
                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with mutex_ held, so done must not call members that lock it, such as
  // Connections().
  return changed_.wait_for(lock, timeout, [&] { return done(records_); });
}

bool LoopbackServer::WaitForClientClose(std::size_t index,
                                        std::chrono::milliseconds timeout) const {
  return WaitFor(
      [index](const auto& records) {
        return records.size() > index && records[index].client_closed.has_value();
      },
      timeout);
}

bool LoopbackServer::WaitUntilAllFinished(std::chrono::milliseconds timeout) const {
  return WaitFor(
      [](const auto& records) {
        return std::all_of(records.begin(), records.end(),
                           [](const auto& r) { return r.finished; });
      },
      timeout);
}

void LoopbackServer::CloseAllConnections() {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    if (records_[i].client_closed || records_[i].server_closed ||
        connections_[i].fd == platform::kNoHandle) {
      continue;
    }
    // Marked before the shutdown, so the end of stream it causes is not recorded as client_closed.
    records_[i].server_closed = true;
    ShutDown(connections_[i].fd);
  }
}

void LoopbackServer::AcceptLoop() {
  const platform::NativeHandle listening = listen_fd_;  // the destructor may reset listen_fd_
  for (;;) {
    const platform::NativeHandle fd = Accept(listening);
    std::lock_guard lock(mutex_);
    if (stopping_) {
      if (fd != platform::kNoHandle) Close(fd);
      return;
    }
    if (fd == platform::kNoHandle) continue;
    ConnectionRecord record;
    record.accepted = Clock::now();
    for (std::size_t i = 0; i < records_.size(); ++i) {
      // The peek finds a close that the connection's own thread has not read yet, for instance
      // while it is in a pause.
      const bool closed = records_[i].client_closed || records_[i].server_closed ||
                          connections_[i].fd == platform::kNoHandle ||
                          PeerClosed(connections_[i].fd);
      if (!closed) ++record.earlier_still_open;
    }
    const std::size_t index = records_.size();
    records_.push_back(record);
    // The new thread may start before push_back is done, but it needs the mutex held here before
    // it can touch connections_.
    connections_.push_back({fd, std::thread([this, index, fd] { Serve(index, fd); })});
    changed_.notify_all();
  }
}

// Reads what has arrived; false once the client has closed (or the server is stopping).
bool LoopbackServer::ReadSome(std::size_t index, platform::NativeHandle fd) {
  char buffer[4096];
  // Received outside the lock, since this can block for as long as the client is silent.
  const long n = Receive(fd, buffer, sizeof buffer);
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

void LoopbackServer::Serve(std::size_t index, platform::NativeHandle fd) {
  RunScript(index, fd);
  std::lock_guard lock(mutex_);
  // Closed and reset under one lock, so no other thread shuts down a descriptor number that has
  // since been reused.
  Close(fd);
  connections_[index].fd = platform::kNoHandle;
  records_[index].finished = true;
  changed_.notify_all();
}

void LoopbackServer::RunScript(std::size_t index, platform::NativeHandle fd) {
  // With two scripts, connections 0, 1 and 2 follow scripts 0, 1 and 1.
  const auto& script = scripts_[std::min(index, scripts_.size() - 1)];
  // Where the last request read ended. If two heads arrive in one read, the second ReadRequest
  // step finds its head here without waiting for more bytes.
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
          const long n = SendSome(fd, step.bytes.data() + sent, step.bytes.size() - sent);
          if (n <= 0) {
            ReadSome(index, fd);  // notes the client's close
            return;
          }
          sent += static_cast<std::size_t>(n);
        }
        break;
      case Step::Kind::kPause: {
        std::unique_lock lock(mutex_);
        // Other connections' notifications only recheck stopping_ and do not shorten the pause.
        if (changed_.wait_for(lock, std::chrono::milliseconds(step.ms),
                              [this] { return stopping_; })) {
          return;
        }
        break;
      }
      case Step::Kind::kClose: {
        std::lock_guard lock(mutex_);
        records_[index].server_closed = true;
        ShutDown(fd);
        changed_.notify_all();
        return;
      }
    }
  }
  while (ReadSome(index, fd)) {
  }
}

// Binding without listening keeps the port taken while connections to it are refused.
RefusingPort::RefusingPort() { std::tie(fd_, port_) = BindLoopback(); }
RefusingPort::~RefusingPort() { Close(fd_); }

int OpenFdCount() { return OpenSocketCount(); }

}  // namespace net_test
