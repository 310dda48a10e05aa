#pragma once

#include <cstdint>

namespace platform {

// Bits of the connection-state flag word.
inline constexpr std::uint32_t kConnectionModem = 0x01;  // online through a modem link
inline constexpr std::uint32_t kConnectionLan = 0x02;    // online through a local network

// Whether the machine is online: on Linux, true when a default route goes through a link
// that is up with its carrier on. flags then tells the kind of the link that the program's
// own connection would leave through: of the family that connection would use (IPv6 when
// the machine has an IPv6 address that reaches the internet and an IPv6 way out, unless
// /etc/gai.conf ranks IPv4 first; else IPv4; the other one when the first has no way out),
// the default route with the lowest metric. Metrics are never compared across families.
// One of the two bits, or neither when that link is a tunnel. flags is 0 when the result
// is false.
// Cheap enough to ask every few seconds all day: a few small reads, no process, no
// allocation.
// On Windows the system answers, and its flag word is passed on unchanged (its modem and
// local-network bits are the ones above).
bool GetConnectedState(std::uint32_t& flags);

}  // namespace platform
