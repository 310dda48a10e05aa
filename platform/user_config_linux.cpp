#include "platform/user_config_linux.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace platform {
namespace {

// The folder a variable names, with one separator at its end; nothing when the value is
// unset, empty or relative.
std::optional<std::string> AbsoluteFolder(const char* value) {
  std::string_view folder = value ? value : "";
  if (!folder.starts_with('/')) return std::nullopt;
  while (folder.ends_with('/')) folder.remove_suffix(1);
  return std::string(folder) + "/";
}

}  // namespace

std::string UserConfigDirectory(const char* xdg_config_home, const char* home) {
  if (const auto config = AbsoluteFolder(xdg_config_home)) return *config;
  if (const auto home_folder = AbsoluteFolder(home)) return *home_folder + ".config/";
  return {};
}

std::string UserConfigDirectory() {
  return UserConfigDirectory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

}  // namespace platform
