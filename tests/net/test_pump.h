#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "net/http_client.h"
#include "tests/net/loopback_server.h"

namespace net_test {

// Stands in for the program's event loop: waits on the sockets (and event objects) and, at
// a time the test chose, serves one "event" of the test's own (say, the user pressing Stop).
class TestPump : public net::EventPump {
 public:
  // When true, the pump ignores the sockets and just sleeps out each timeout, like a
  // program whose loop cannot watch sockets.
  explicit TestPump(bool watch_sockets = true) : watch_sockets_(watch_sockets) {}

  void WaitAndPump(std::span<const platform::WaitHandle> sockets, int timeout_ms) override;

  // The program's clock: from start_tick on, speed milliseconds for every real one.
  std::uint32_t TickCount() override;
  void SetClock(std::uint32_t start_tick, std::uint32_t speed) {
    clock_start_ = Clock::now();
    start_tick_ = start_tick;
    speed_ = speed;
  }

  // Runs event once, from inside a wait, when delay has passed from now.
  void ServeAfter(std::chrono::milliseconds delay, std::function<void()> event);

  // What the client asked of the pump, one entry per call.
  struct Call {
    Clock::time_point at;
    int timeout_ms;
    std::vector<platform::WaitHandle> sockets;
  };
  const std::vector<Call>& calls() const { return calls_; }
  std::optional<Clock::time_point> event_served_at() const { return event_served_at_; }

 private:
  bool watch_sockets_;
  Clock::time_point clock_start_ = Clock::now();
  std::uint32_t start_tick_ = 0;
  std::uint32_t speed_ = 1;
  std::vector<Call> calls_;
  std::optional<Clock::time_point> event_due_;
  std::function<void()> event_;
  std::optional<Clock::time_point> event_served_at_;
};

}  // namespace net_test
