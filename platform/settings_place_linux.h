#pragma once

#include <sys/types.h>

#include <string>

#include "platform/settings_place.h"

// The installed program's settings folder on Linux, given its roots so that tests can
// point it at a temporary tree.
namespace platform {

// "vesmo/" in the configuration folder config_directory (see user_config_linux.h; with its
// trailing separator); empty when config_directory is empty. Only the name: nothing on the
// disk is made or judged.
std::string UserSettingsDirectory(const std::string& config_directory);

// Makes the settings folder directory (a UserSettingsDirectory) ready for user and tells
// whether it may be used: the folder is made with any missing folder above it, for the
// user alone, as the XDG rules ask. False when directory is empty or the folder cannot be
// made, and when it is not the user's alone (ReachRule in
// platform/base/file_reach_linux.h): the configuration folder or "vesmo" belongs to
// someone else or others may write in it (by mode bits or ACL), a folder on the way is
// neither the user's nor root's or others may change it, or the settings file there is a
// symbolic link that does not lead to a file of the user's in a folder of the user's
// alone. Whoever could change those could have a save write wherever they like. Nothing is
// made in a folder that is refused.
bool PrepareUserSettingsDirectory(const std::string& directory, uid_t user);

}  // namespace platform
