#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "net/http_client.h"
#include "ui/application.h"

// Keeps the windows answering while the HTTP client waits for the network: the client's
// waits become the application's own waits, which serve events as they arrive.
class TIdAntiFreeze : public net::EventPump {
 public:
  explicit TIdAntiFreeze(ui::Application& app) : app_(app) {}

  void WaitAndPump(std::span<const net::WatchedSocket> sockets, int timeout_ms) override {
    // A transfer watches a socket or two: most waits need no allocation.
    std::array<ui::WaitFd, 4> few;
    std::vector<ui::WaitFd> many;
    std::span<ui::WaitFd> fds(few.data(), std::min(few.size(), sockets.size()));
    if (sockets.size() > few.size()) {
      many.resize(sockets.size());
      fds = many;
    }
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      fds[i] =
          ui::WaitFd{sockets[i].fd, sockets[i].want_read, sockets[i].want_write, sockets[i].event};
    }
    app_.WaitAndProcess(static_cast<std::uint32_t>(timeout_ms < 0 ? 0 : timeout_ms), fds);
  }

  std::uint32_t TickCount() override { return app_.TickCount(); }

 private:
  ui::Application& app_;
};
