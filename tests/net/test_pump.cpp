/*
 * Logs each wait the client asks for, then waits on the sockets or sleeps, and runs the test's
 * event once it is due.
 */
#include "tests/net/test_pump.h"

#include <algorithm>
#include <thread>

#include "tests/net/test_sockets.h"

namespace net_test {

void TestPump::ServeAfter(std::chrono::milliseconds delay, std::function<void()> event) {
  event_due_ = Clock::now() + delay;
  event_ = std::move(event);
}

void TestPump::WaitAndPump(std::span<const platform::WaitHandle> sockets, int timeout_ms) {
  const auto now = Clock::now();
  calls_.push_back({now, timeout_ms, {sockets.begin(), sockets.end()}});

  auto wait = std::chrono::milliseconds(std::max(timeout_ms, 0));
  if (event_due_) {
    // Rounded up, as a remainder of 0.4 ms cut to 0 would end the wait before the event is due.
    const auto until_event = std::chrono::ceil<std::chrono::milliseconds>(*event_due_ - now);
    wait = std::clamp(until_event, std::chrono::milliseconds(0), wait);
  }

  if (watch_sockets_) {
    sockets::WaitForSockets(sockets, static_cast<int>(wait.count()));
  } else {
    std::this_thread::sleep_for(wait);
  }

  if (event_due_ && Clock::now() >= *event_due_) {
    event_due_.reset();
    event_served_at_ = Clock::now();
    // Moved out first, so the event may itself call ServeAfter.
    auto event = std::move(event_);
    event();
  }
}

std::uint32_t TestPump::TickCount() {
  const auto real_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clock_start_);
  // Unsigned arithmetic wraps: from 4294966295 at speed 10, 101 real milliseconds give 9.
  return start_tick_ + static_cast<std::uint32_t>(real_ms.count()) * speed_;
}

}  // namespace net_test
