#pragma once

#include <cstdint>

namespace platform {

// What a wait watches besides the program's own events: a socket's descriptor (a SOCKET
// on Windows), or on Windows an event object's HANDLE that is set once something is ready.
// The HTTP client names what it waits for in these terms, and the application's waits
// take them as they are.
#ifdef _WIN32
using NativeHandle = std::uintptr_t;
inline constexpr NativeHandle kNoHandle = ~NativeHandle{0};
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;
#endif

// One handle a wait should also wake up for, and for what.
struct WaitHandle {
  NativeHandle fd = kNoHandle;
  bool want_read = false;
  bool want_write = false;
  // Windows only: fd is an event object to wait for, not a socket; the wants do not
  // apply. On Linux every descriptor, an eventfd included, is polled like a socket.
  bool event = false;
};

}  // namespace platform
