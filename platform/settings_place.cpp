#include "platform/settings_place.h"

#include "platform/settings_place_system.h"

namespace platform {

std::string SettingsFilePath(const std::string& program_directory,
                             const std::string& user_directory, const std::string& file_name) {
  if (program_directory.empty()) return file_name;
  const std::string beside = program_directory + file_name;
  // A file beside the program is the user's, even one we may not write: it is never left
  // behind for another.
  if (user_directory.empty() || place::NameTaken(beside) ||
      place::CanMakeFileIn(program_directory)) {
    return beside;
  }
  // A folder that cannot be made shows as a save that fails, naming the file there.
  place::MakeFolders(user_directory);
  return user_directory + file_name;
}

}  // namespace platform
