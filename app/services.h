#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/http_client.h"

// What the main window needs of the world outside it. The real program wires the system's
// services; tests wire fakes and temporary directories.
struct Services {
  // Makes the HTTP client; the pump lets it serve the window's events while it waits.
  std::function<std::unique_ptr<net::HttpClient>(net::EventPump&)> make_http_client;
  // The directory of the running executable, with a trailing separator.
  std::function<std::string()> module_directory;
  // Hands a mail or web address to the desktop; the outcome is not reported.
  std::function<void(const std::string& address)> open_address;
  // Whether the machine is online, and when it is, through which kinds of link (the bits
  // of platform/connection_state.h).
  std::function<bool(std::uint32_t& flags)> connection_state;
};
