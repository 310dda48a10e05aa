#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

// The end-to-end tests' traffic server (tests/e2e/traffic_server.cpp) on 127.0.0.1, in a
// child process of its own, so that what the benchmark measures of itself is the client
// alone. It answers every request with the same small page and keeps connections open
// until the client closes them; what it records goes to a temporary folder of its own.
class PageServer {
 public:
  PageServer();  // throws std::runtime_error when the server does not come up
  ~PageServer();

  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void Stop();

  std::string dir_;
  pid_t child_ = -1;
  int port_ = 0;
};

}  // namespace bench
