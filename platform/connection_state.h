#pragma once

#include <cstdint>

namespace platform {

// Bits of the connection-state flag word.
inline constexpr std::uint32_t kConnectionModem = 0x01;  // online through a modem link
inline constexpr std::uint32_t kConnectionLan = 0x02;    // online through a local network

// Whether the machine is online: on Linux, true when a default route goes through a link
// that is up with its carrier on. flags then tells the kind of the link that carries the
// default route the kernel prefers (the lowest metric, IPv4 and IPv6 alike): one of the
// two bits, or neither when that link is a tunnel. flags is 0 when the result is false.
// Cheap enough to ask every few seconds all day: a few small reads, no process, no
// allocation.
// On Windows the system answers, and its flag word is passed on unchanged (its modem and
// local-network bits are the ones above).
bool GetConnectedState(std::uint32_t& flags);

}  // namespace platform
