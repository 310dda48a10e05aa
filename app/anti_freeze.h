#pragma once

#include <vector>

#include "net/http_client.h"
#include "ui/application.h"

// Keeps the windows answering while the HTTP client waits for the network: the client's
// waits become the application's own waits, which serve events as they arrive.
class TIdAntiFreeze : public net::EventPump {
 public:
  explicit TIdAntiFreeze(ui::Application& app) : app_(app) {}

  void WaitAndPump(std::span<const net::WatchedSocket> sockets, int timeout_ms) override {
    std::vector<ui::WaitFd> fds;
    fds.reserve(sockets.size());
    for (const auto& socket : sockets) {
      fds.push_back(ui::WaitFd{socket.fd, socket.want_read, socket.want_write});
    }
    app_.WaitAndProcess(static_cast<std::uint32_t>(timeout_ms < 0 ? 0 : timeout_ms), fds);
  }

  std::uint32_t TickCount() override { return app_.TickCount(); }

 private:
  ui::Application& app_;
};
