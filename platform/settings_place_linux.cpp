// Where the settings file lies on Linux: beside the executable, or for an installed
// program in the user's own configuration folder, made when missing and used only while
// it is the user's alone.
#include "platform/settings_place_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/file_reach_linux.h"
#include "platform/module_path.h"
#include "platform/user_config_linux.h"

namespace platform {
namespace {

constexpr char kFolderName[] = "vesmo/";
constexpr char kFileName[] = "vesmo.ini";

}  // namespace

std::string UserSettingsDirectory(const std::string& config_directory, uid_t user) {
  if (config_directory.empty()) return {};
  // The configuration folder first, so that nothing is made in one of someone else's;
  // while it is the user's alone, nobody else can put another "vesmo" in it. Every save
  // reaches the file by the same walk again (platform/base/file_reach_linux.h), so nothing that
  // changes in between can lead it elsewhere.
  const ReachRule users_alone{user, /*folder_users_alone=*/true, /*follow_users_link=*/true};
  const std::string folder = config_directory + kFolderName;
  if (!OpenFolder(config_directory, users_alone, /*make_missing=*/true) ||
      !OpenFolder(folder, users_alone, /*make_missing=*/true) ||
      !ReachFile(folder + kFileName, users_alone, O_PATH)) {
    return {};
  }
  return folder;
}

std::string SettingsDirectory() {
  if constexpr (VESMO_INSTALLED) {
    return UserSettingsDirectory(UserConfigDirectory(), geteuid());
  } else {
    return ModuleDirectory();
  }
}

}  // namespace platform
