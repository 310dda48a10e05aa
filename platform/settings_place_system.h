#pragma once

#include <string>

// What the choice of the settings file's place needs of each system (see
// settings_place.cpp).
namespace platform::place {

// Whether anything (a file, a folder, a link, even a dangling one) has the name path.
bool NameTaken(const std::string& path);

// Whether a new file can be made in the folder (which ends in a separator) right now.
bool CanMakeFileIn(const std::string& directory);

// Makes the folder (which ends in a separator) and every missing folder above it; true
// when it is there afterwards.
bool MakeFolders(const std::string& directory);

}  // namespace platform::place
