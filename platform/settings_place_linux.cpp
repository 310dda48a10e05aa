// Where the settings file lies on Linux: beside the executable, or for an installed
// program in the user's own configuration folder, made when missing and used only while
// it is the user's alone.
#include "platform/settings_place_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

#include "platform/base/file_reach_linux.h"
#include "platform/module_path.h"
#include "platform/user_config_linux.h"

namespace platform {
namespace {

constexpr std::string_view kFolderName = "vesmo/";
constexpr char kFileName[] = "vesmo.ini";

}  // namespace

std::string UserSettingsDirectory(const std::string& config_directory) {
  if (config_directory.empty()) return {};
  return config_directory + std::string(kFolderName);
}

bool PrepareUserSettingsDirectory(const std::string& directory, uid_t user) {
  if (directory.size() <= kFolderName.size() || !directory.ends_with(kFolderName)) return false;
  // The configuration folder first, so that nothing is made in one of someone else's;
  // while it is the user's alone, nobody else can put another "vesmo" in it. Every save
  // reaches the file by the same walk again (platform/base/file_reach_linux.h), so nothing
  // that changes in between can lead it elsewhere.
  const std::string config_directory = directory.substr(0, directory.size() - kFolderName.size());
  const ReachRule users_alone{user, /*folder_users_alone=*/true, /*follow_users_link=*/true};
  return OpenFolder(config_directory, users_alone, /*make_missing=*/true) &&
         OpenFolder(directory, users_alone, /*make_missing=*/true) &&
         ReachFile(directory + kFileName, users_alone, O_PATH);
}

std::string SettingsDirectory() {
  if constexpr (VESMO_INSTALLED) {
    return UserSettingsDirectory(UserConfigDirectory());
  } else {
    return ModuleDirectory();
  }
}

bool PrepareSettingsDirectory(const std::string& directory) {
  if constexpr (VESMO_INSTALLED) {
    return PrepareUserSettingsDirectory(directory, geteuid());
  } else {
    return !directory.empty();
  }
}

}  // namespace platform
