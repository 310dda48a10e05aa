// The settings file's place on Linux: "vesmo" in the user's configuration folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/settings_place.h"
#include "platform/settings_place_system.h"
#include "platform/user_config_linux.h"

namespace platform {

std::string UserSettingsDirectory() {
  const std::string config = UserConfigDirectory();
  return config.empty() ? config : config + "vesmo/";
}

namespace place {

bool NameTaken(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// The folder's own permissions decide, as they apply to us, and so does a read-only mount.
bool CanMakeFileIn(const std::string& directory) {
  return faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool MakeFolders(const std::string& directory) { return MakeUserFolders(directory); }

}  // namespace place
}  // namespace platform
