/*
 * Takes the tick count straight from Windows, already wrapping at 2^32.
 */
#include <windows.h>

#include "platform/tick_count.h"

namespace platform {

std::uint32_t TickCount() { return GetTickCount(); }

}  // namespace platform
