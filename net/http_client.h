#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/wait_handle.h"

namespace net {

// Every failed transfer is reported with this error; the caller decides whether to care.
class HttpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the client needs of the program around it while it waits for the network.
class EventPump {
 public:
  virtual ~EventPump() = default;
  // Blocks until one of the sockets is ready, the program has events of its own (which it
  // then serves, possibly calling back into the client), or timeout_ms has passed.
  virtual void WaitAndPump(std::span<const platform::WaitHandle> sockets, int timeout_ms) = 0;
  // The program's millisecond clock, a 32-bit count that wraps: the one the rest of the
  // program measures its waits with, so the stall guard keeps the same time.
  virtual std::uint32_t TickCount() = 0;
};

// The one HTTP client the traffic loop uses: fetch a page and throw the reply away.
class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Fetches url with a plain GET and discards the body. Throws HttpError on any failure:
  // no connection, a broken or unreadable reply, a status outside 200..299, a redirect,
  // a Disconnect() while waiting, or the stall guard.
  virtual void Get(const std::string& url) = 0;

  // Closes the connection if one is open; does nothing otherwise. Safe to call from a
  // handler served while Get() waits: that Get() then fails.
  virtual void Disconnect() = 0;

  // Whether a connection is open. A connection the server has closed counts as closed,
  // and asking closes our end of it.
  virtual bool Connected() = 0;

  // A transfer that receives nothing for this many milliseconds ends as a failure.
  // 0 switches the guard off.
  virtual void SetStallTimeout(std::int32_t ms) = 0;
};

}  // namespace net
