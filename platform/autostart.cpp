/*
 * Builds the error that both platform writers throw.
 */
#include "platform/autostart.h"

namespace platform {

// The name goes in unescaped, even an empty one.
AutostartWriteError::AutostartWriteError(const std::string& name)
    : std::runtime_error("Konnte Daten für '" + name + "' nicht setzen") {}

}  // namespace platform
