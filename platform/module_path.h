#pragma once

#include <string>

namespace platform {

// Full path of the running executable, as the system reports it for our own process;
// empty when it cannot be learnt (for instance a path longer than the system's limit).
std::string ModuleFileName();

// The directory of ModuleFileName(), with a trailing separator; empty when unknown.
std::string ModuleDirectory();

}  // namespace platform
