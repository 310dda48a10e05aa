#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/http_client.h"

namespace net_test {

using Clock = std::chrono::steady_clock;

// One thing the server does on a connection, in order.
struct Step {
  enum class Kind { kReadRequest, kSend, kPause, kClose };
  Kind kind;
  std::string bytes;  // kSend
  int ms = 0;         // kPause
};

// Reads until a whole request head (up to the empty line) has arrived.
Step ReadRequest();
Step Send(std::string bytes);
Step Pause(int ms);
Step Close();

// What the server saw on one connection.
struct ConnectionRecord {
  std::string received;
  Clock::time_point accepted;
  // When the client closed its end (the server read end-of-stream or a reset).
  std::optional<Clock::time_point> client_closed;
  bool server_closed = false;
  // The server has let go of the connection and closed its socket.
  bool finished = false;
  // How many earlier connections the client still held open when this one was accepted.
  int earlier_still_open = 0;
  int RequestCount() const;
};

// A server on 127.0.0.1 with a port of its own. Every connection follows a script; when the
// script ends without closing, the server keeps reading until the client closes.
class LoopbackServer {
 public:
  // Connection n follows scripts[n], the last script once they run out.
  explicit LoopbackServer(std::vector<std::vector<Step>> scripts);
  ~LoopbackServer();

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path = "/") const;

  std::vector<ConnectionRecord> Connections() const;

  // Waits up to timeout for the records to satisfy done; true when they did.
  bool WaitFor(const std::function<bool(const std::vector<ConnectionRecord>&)>& done,
               std::chrono::milliseconds timeout) const;
  // Waits until the server has let go of every connection it accepted.
  bool WaitUntilAllFinished(std::chrono::milliseconds timeout) const;
  // Waits until connection index has been closed by the client.
  bool WaitForClientClose(std::size_t index, std::chrono::milliseconds timeout) const;

  // Closes every open connection from the server's side.
  void CloseAllConnections();

 private:
  struct Connection {
    platform::NativeHandle fd = platform::kNoHandle;
    std::thread thread;
  };

  void AcceptLoop();
  void Serve(std::size_t index, platform::NativeHandle fd);
  void RunScript(std::size_t index, platform::NativeHandle fd);
  bool ReadSome(std::size_t index, platform::NativeHandle fd);

  platform::NativeHandle listen_fd_ = platform::kNoHandle;
  int port_ = 0;
  std::vector<std::vector<Step>> scripts_;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<ConnectionRecord> records_;
  std::vector<Connection> connections_;
};

// A 127.0.0.1 port on which nothing listens, so connecting there is refused.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  int port() const { return port_; }

 private:
  platform::NativeHandle fd_ = platform::kNoHandle;
  int port_ = 0;
};

// Number of file descriptors this process has open (on Windows: of sockets).
int OpenFdCount();

}  // namespace net_test
