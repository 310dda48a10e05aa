#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "ui/sim/sim_backend.h"

// A web server on the simulation's clock: each request gets the next scripted reply.
struct FakeServer {
  struct Reply {
    std::uint32_t duration_ms = 0;  // how long the transfer takes
    bool ok = true;                 // succeeds, or fails at its end
    bool never = false;             // the server accepts and then sends nothing
    // Data arrives this often while the transfer lasts; 0: all of it at the end.
    std::uint32_t data_every_ms = 0;
  };
  struct Request {
    std::uint64_t at_ms;
    std::string url;
  };

  std::deque<Reply> replies;  // consumed in order; default_reply after that
  Reply default_reply;
  std::vector<Request> requests;
  std::vector<std::uint64_t> transfers_ended_ms;
  std::vector<std::uint64_t> disconnects_ms;  // disconnects that closed a connection

  std::vector<std::uint64_t> RequestTimes() const {
    std::vector<std::uint64_t> times;
    for (const auto& request : requests) times.push_back(request.at_ms);
    return times;
  }
};

// The program's HTTP client, served by a FakeServer. It waits the way the real client
// does: through the pump, at least every 250 ms, so the windows' events nest inside.
class FakeHttpClient : public net::HttpClient {
 public:
  FakeHttpClient(net::EventPump& pump, ui::sim::SimBackend& sim, FakeServer& server)
      : pump_(pump), sim_(sim), server_(server) {}

  void Get(const std::string& url) override {
    connected_ = false;  // never a second request on one connection
    broken_ = false;
    const std::uint64_t start = sim_.Now();
    server_.requests.push_back({start, url});
    FakeServer::Reply reply = server_.default_reply;
    if (!server_.replies.empty()) {
      reply = server_.replies.front();
      server_.replies.pop_front();
    }
    connected_ = true;
    const std::uint64_t done = start + reply.duration_ms;
    // The stall guard measures silence, as the real client does, on the program's clock.
    std::uint32_t last_data_tick = pump_.TickCount();
    std::uint64_t next_data = reply.data_every_ms > 0 ? start + reply.data_every_ms : done;
    for (;;) {
      if (broken_) throw net::HttpError("connection closed while waiting");
      const std::uint64_t now = sim_.Now();
      if (!reply.never && now >= done) break;
      if (!reply.never && now >= next_data) {
        last_data_tick = pump_.TickCount();
        next_data = std::min<std::uint64_t>(next_data + reply.data_every_ms, done);
      }
      const std::uint32_t silent_ms = pump_.TickCount() - last_data_tick;
      if (stall_timeout_ms_ > 0 && silent_ms >= static_cast<std::uint32_t>(stall_timeout_ms_)) {
        throw net::HttpError("nothing received");
      }
      std::uint64_t slice = 250;
      if (!reply.never) slice = std::min<std::uint64_t>(slice, next_data - now);
      if (stall_timeout_ms_ > 0) {
        slice = std::min<std::uint64_t>(slice, stall_timeout_ms_ - silent_ms);
      }
      pump_.WaitAndPump({}, static_cast<int>(slice));
    }
    server_.transfers_ended_ms.push_back(sim_.Now());
    if (!reply.ok) throw net::HttpError("bad reply");
  }

  void Disconnect() override {
    if (!connected_) return;
    connected_ = false;
    broken_ = true;
    server_.disconnects_ms.push_back(sim_.Now());
  }

  bool Connected() override { return connected_; }

  void SetStallTimeout(std::int32_t ms) override { stall_timeout_ms_ = ms; }

 private:
  net::EventPump& pump_;
  ui::sim::SimBackend& sim_;
  FakeServer& server_;
  bool connected_ = false;
  bool broken_ = false;
  std::int32_t stall_timeout_ms_ = 0;
};
