#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since boot, counting time spent suspended, wrapping at 2^32 like the
// classic desktop tick count. Differences are taken as wrapping 32-bit subtractions.
std::uint32_t TickCount();

}  // namespace platform
