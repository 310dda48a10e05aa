#pragma once

#include <cstdint>

#include "platform/connection_state.h"

namespace platform {

// Where the kernel's tables are read from; tests point them at a temporary tree.
struct SystemRoots {
  const char* procfs = "/proc";
  const char* sysfs = "/sys";
};

// GetConnectedState from the tables under the given roots.
bool GetConnectedState(std::uint32_t& flags, const SystemRoots& roots);

}  // namespace platform
