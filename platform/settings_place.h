#pragma once

#include <string>

// Where the settings file lies. A copy of the program carried around keeps it beside
// itself, on both systems. A Linux program installed by a package lies in a folder that
// is never its own to write (/usr/bin), so it keeps the settings in the user's own
// configuration folder; which of the two a program is, its build decides
// (VESMO_INSTALLED), never a guess from permissions at run time.
namespace platform {

// The folder of the settings file, with a trailing separator, asked afresh for every read
// and save; empty when there is no folder to use, which makes every read give the
// defaults and every save fail. The executable's folder (empty when its path cannot be
// learnt); for an installed Linux program, UserSettingsDirectory of this process's user
// and environment.
std::string SettingsDirectory();

}  // namespace platform
