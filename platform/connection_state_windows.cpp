#include <windows.h>
#include <wininet.h>

#include "platform/connection_state.h"

namespace platform {

// The system's own answer; its flag bits for a modem and a local network are ours, and
// every flag is passed on unchanged.
static_assert(kConnectionModem == INTERNET_CONNECTION_MODEM);
static_assert(kConnectionLan == INTERNET_CONNECTION_LAN);

bool GetConnectedState(std::uint32_t& flags) {
  DWORD system_flags = 0;
  const bool connected = InternetGetConnectedState(&system_flags, 0) != FALSE;
  flags = system_flags;
  return connected;
}

}  // namespace platform
