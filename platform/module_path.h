#pragma once

#include <string>

namespace platform {

// Full path of the running executable, as the system reports it for our own process.
std::string ModuleFileName();

// The directory of ModuleFileName(), with a trailing separator.
std::string ModuleDirectory();

}  // namespace platform
