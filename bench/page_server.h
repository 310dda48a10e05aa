#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

// A page server on 127.0.0.1 in a child process of its own, so that what the benchmark
// measures of itself is the client alone. It answers every request with the same small
// page and keeps connections open until the client closes them.
class PageServer {
 public:
  PageServer();
  ~PageServer();

  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  pid_t child_ = -1;
  int port_ = 0;
};

}  // namespace bench
