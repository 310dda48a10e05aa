// Where the settings file lies on Linux: beside the executable, or for an installed
// program in the user's own configuration folder, made when missing and used only while
// it is the user's alone.
#include "platform/settings_place_linux.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/module_path.h"
#include "platform/user_config_linux.h"

namespace platform {
namespace {

constexpr char kFolderName[] = "vesmo/";
constexpr char kFileName[] = "vesmo.ini";

// A group that only the user is in: the user's own, in the scheme where every user has a
// group of their name (a umask of 002 then makes folders group-writable).
bool IsPrivateGroupOf(gid_t gid, uid_t user) {
  const passwd* account = getpwuid(user);
  if (!account || account->pw_gid != gid) return false;
  const std::string user_name = account->pw_name;
  const group* entry = getgrgid(gid);
  return entry && user_name == entry->gr_name && (!entry->gr_mem || !entry->gr_mem[0]);
}

// A folder (links followed) that only the user can change.
bool IsUsersAlone(const std::string& folder, uid_t user) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user) return false;
  if (st.st_mode & S_IWOTH) return false;
  return !(st.st_mode & S_IWGRP) || IsPrivateGroupOf(st.st_gid, user);
}

// Whether the folder nearest to path that is there already (path itself, or the one a
// missing path would be made in) belongs to the user: only then may folders be made. Root
// started with another user's home must not make that user's configuration folder.
bool MayMakeFoldersFor(std::string path, uid_t user) {
  while (path.size() > 1) {
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return st.st_uid == user;
    path.erase(path.rfind('/') + 1);
  }
  return user == 0;  // only root owns the root folder
}

// No file, a file, or a symbolic link that leads to a regular file of the user's. A link
// that leads nowhere would have the save make a file wherever it points.
bool FileIsSafeToUse(const std::string& path, uid_t user) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return true;
  if (!S_ISLNK(st.st_mode)) return true;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == user;
}

}  // namespace

std::string UserSettingsDirectory(const std::string& config_directory, uid_t user) {
  if (config_directory.empty()) return {};
  // The configuration folder first, so that nothing is made in one of someone else's;
  // while it is the user's alone, nobody else can put another "vesmo" in it.
  const std::string folder = config_directory + kFolderName;
  if (!MayMakeFoldersFor(config_directory, user) || !MakeUserFolders(config_directory) ||
      !IsUsersAlone(config_directory, user) || !MakeUserFolders(folder) ||
      !IsUsersAlone(folder, user) || !FileIsSafeToUse(folder + kFileName, user)) {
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
