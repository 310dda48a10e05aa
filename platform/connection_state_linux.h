#pragma once

#include <cstdint>

#include "platform/connection_state.h"

namespace platform {

// Where the kernel's tables and the address lookup's settings are read from; tests point
// them at a temporary tree (no gai_conf: the lookup's default order).
struct SystemRoots {
  const char* procfs = "/proc";
  const char* sysfs = "/sys";
  const char* gai_conf = "/etc/gai.conf";
};

// GetConnectedState from the tables under the given roots.
bool GetConnectedState(std::uint32_t& flags, const SystemRoots& roots);

}  // namespace platform
