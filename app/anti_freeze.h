#pragma once

#include <algorithm>

#include "net/http_client.h"
#include "ui/application.h"

// Connects the HTTP client's waits to the application's: while the client waits for the
// network, the windows keep answering, because its wait is the application's own wait,
// which serves events as they arrive. Both name the sockets they wait for alike.
class TIdAntiFreeze : public net::EventPump {
 public:
  explicit TIdAntiFreeze(ui::Application& app) : app_(app) {}

  void WaitAndPump(std::span<const platform::WaitHandle> sockets, int timeout_ms) override {
    app_.WaitAndProcess(static_cast<std::uint32_t>(std::max(timeout_ms, 0)), sockets);
  }

  std::uint32_t TickCount() override { return app_.TickCount(); }

 private:
  ui::Application& app_;
};
