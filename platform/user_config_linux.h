#pragma once

#include <string>

// The user's own configuration folder on Linux, by the XDG base directory rules.
namespace platform {

// For given values of XDG_CONFIG_HOME and HOME (nullptr when unset): $XDG_CONFIG_HOME
// when it is an absolute path, else ~/.config, with a trailing separator; empty when
// neither can be told. A value that is empty or relative counts as unset.
std::string UserConfigDirectory(const char* xdg_config_home, const char* home);

// UserConfigDirectory of this process's environment.
std::string UserConfigDirectory();

}  // namespace platform
