#pragma once

#include <string>

// Where the settings file lies: beside the executable, where a copy kept in a folder of
// one's own has always kept it, when that folder already holds the file or lets us make
// one; otherwise in the user's own configuration folder, since a program installed the
// way programs are (a package's /usr/bin, Program Files) lies where its users may not
// write. Asked afresh at each use.
namespace platform {

// The folder of this program's settings among the user's own, from this process's
// environment, with a trailing separator: "vesmo" under $XDG_CONFIG_HOME (when it is an
// absolute path, else under ~/.config) on Linux, "Vesmo" under %APPDATA% on Windows.
// Empty when no such folder can be told.
std::string UserSettingsDirectory();

// The path of the settings file file_name: in program_directory when that folder holds
// something of that name or a new file can be made there, else in user_directory, which is
// made when missing (on Linux only the user may enter what is made). In program_directory
// also when user_directory is empty, so that saves fail there, as they always have. Both
// folders end in a separator; an empty program_directory (the executable's path is not
// known) gives the bare name, which names no file.
std::string SettingsFilePath(const std::string& program_directory,
                             const std::string& user_directory, const std::string& file_name);

}  // namespace platform
