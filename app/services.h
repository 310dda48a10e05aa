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
  // The folder of the settings file, with a trailing separator: the executable's (an
  // installed Linux program: the user's own, see platform/settings_place.h); empty when
  // there is none. Only chosen: nothing is made or judged.
  std::function<std::string()> settings_directory;
  // Makes that folder ready for a read or a save (an installed Linux program makes its
  // missing folders) and tells whether it may be used. This is the call that touches the
  // disk.
  std::function<bool(const std::string& directory)> prepare_settings_directory;
  // The full path of the running executable.
  std::function<std::string()> module_file_name;
  // Sets the entry `name` from which the program at the full path `program` starts at
  // logon, in the machine-wide place alone. Throws a std::exception whose message the
  // error box shows when it cannot, as where that place refuses or is missing.
  std::function<void(const std::string& name, const std::string& program)> set_autostart_value;
  // Hands a mail or web address to the desktop; the outcome is not reported.
  std::function<void(const std::string& address)> open_address;
  // Whether the machine is online, and when it is, through which kinds of link (the bits
  // of platform/connection_state.h).
  std::function<bool(std::uint32_t& flags)> connection_state;
};
