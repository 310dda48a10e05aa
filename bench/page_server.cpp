#include "bench/page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {
namespace {

std::string PageReply() {
  const std::string body(1024, 'x');
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Serves until killed. Every request head gets the page; a closed connection is dropped.
[[noreturn]] void Serve(int listen_fd) {
  const std::string reply = PageReply();
  std::vector<pollfd> fds{{listen_fd, POLLIN, 0}};
  std::vector<std::string> pending(1);
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (std::size_t i = fds.size(); i-- > 1;) {
      if (!fds[i].revents) continue;
      char buffer[4096];
      const ssize_t n = recv(fds[i].fd, buffer, sizeof buffer, 0);
      if (n <= 0) {
        close(fds[i].fd);
        fds.erase(fds.begin() + static_cast<long>(i));
        pending.erase(pending.begin() + static_cast<long>(i));
        continue;
      }
      pending[i].append(buffer, static_cast<std::size_t>(n));
      for (auto end = pending[i].find("\r\n\r\n"); end != std::string::npos;
           end = pending[i].find("\r\n\r\n")) {
        pending[i].erase(0, end + 4);
        send(fds[i].fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
    }
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        fds.push_back({fd, POLLIN, 0});
        pending.emplace_back();
      }
    }
  }
}

}  // namespace

PageServer::PageServer() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(fd, 64) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    // However the benchmark ends, its server goes with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Serve(fd);
  }
  close(fd);
}

PageServer::~PageServer() {
  kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
}

}  // namespace bench
