// On Windows the settings lie beside the executable, whether it was copied there or put
// there by the setup program, which installs into a folder of the user's own.
#include "platform/module_path.h"
#include "platform/settings_place.h"

namespace platform {

std::string SettingsDirectory() { return ModuleDirectory(); }

bool PrepareSettingsDirectory(const std::string& directory) { return !directory.empty(); }

}  // namespace platform
