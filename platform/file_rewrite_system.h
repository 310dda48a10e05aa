#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/file_rewrite.h"

namespace platform {

// RewriteFile as this system does it, without the guard against running out of memory
// that file_rewrite.cpp puts around it for both systems.
bool RewriteFileUnguarded(const std::string& path,
                          const std::function<std::optional<Splice>(int fd)>& plan);

}  // namespace platform
