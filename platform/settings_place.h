#pragma once

#include <string>

// Where the settings file lies. A copy of the program carried around keeps it beside
// itself, on both systems. A Linux program installed by a package lies in a folder that
// is never its own to write (/usr/bin), so it keeps the settings in the user's own
// configuration folder; which of the two a program is, its build decides
// (VESMO_INSTALLED), never a guess from permissions at run time.
//
// Two calls: SettingsDirectory only chooses the folder, PrepareSettingsDirectory is the
// one that touches the disk. Both are asked afresh for every read and save.
namespace platform {

// The folder of the settings file, with a trailing separator: the executable's (empty
// when its path cannot be learnt); for an installed Linux program, UserSettingsDirectory
// of this process's environment. Makes and changes nothing: the folder may be missing, or
// unfit to use, until PrepareSettingsDirectory has said otherwise.
std::string SettingsDirectory();

// Makes the chosen folder ready for a read or a save and tells whether it may be used;
// when not, every read gives the defaults and every save fails. The executable's folder is
// used as it is: nothing is made, and only no folder ("") is refused. For an installed
// Linux program, missing folders are made and the folder is judged as
// PrepareUserSettingsDirectory (settings_place_linux.h) says, for this process's user.
bool PrepareSettingsDirectory(const std::string& directory);

}  // namespace platform
