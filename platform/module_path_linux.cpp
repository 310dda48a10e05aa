#include <unistd.h>

#include <vector>

#include "platform/module_path.h"

namespace platform {

std::string ModuleFileName() {
  // The kernel's link names the executable itself, whatever the working directory or
  // argv[0] of the process say. Grow the buffer until the name fits.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string ModuleDirectory() {
  const std::string file = ModuleFileName();
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return file.substr(0, slash + 1);
}

}  // namespace platform
