#pragma once

#include <string>

namespace platform {

// Hands a "mailto:" or web address to the desktop, which opens it in the user's mail
// program or browser. The outcome is not reported: nothing happens when no program is
// there to open it.
void OpenAddress(const std::string& address);

}  // namespace platform
