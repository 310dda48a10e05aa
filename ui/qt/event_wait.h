#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "ui/types.h"

namespace ui::qt {

// Dispatches the events already waiting, then returns.
void ProcessWaitingEvents();

// Sleeps until a Qt event arrives, one of fds is ready or timeout_ms has passed (counted
// on the boot clock, so a suspend does not stretch it), then dispatches what is waiting.
// Calls nest: each one watches its own sockets and timeout while it runs.
void WaitForEvents(std::optional<std::uint32_t> timeout_ms, std::span<const WaitFd> fds);

}  // namespace ui::qt
