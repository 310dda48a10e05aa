#include <time.h>

#include "platform/tick_count.h"

namespace platform {

std::uint32_t TickCount() {
  timespec now{};
  // CLOCK_BOOTTIME keeps counting while the machine sleeps, so an interval that passed
  // during a suspend counts as passed after it.
  clock_gettime(CLOCK_BOOTTIME, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace platform
