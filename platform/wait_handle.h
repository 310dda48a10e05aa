#pragma once

#include <cstdint>
#include <span>
#include <vector>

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
  NativeHandle handle = kNoHandle;
  bool want_read = false;
  bool want_write = false;
  // Windows only: handle is an event object to wait for, not a socket; the wants do not
  // apply. On Linux every descriptor, an eventfd included, is polled like a socket.
  bool event = false;
};

// Makes sockets usable in this process, once for its whole life (Windows starts its socket
// layer; Linux has nothing to do); false when the system refuses. Safe to call often.
bool StartSocketLayer();

// A socket of a wait that is ready now.
struct ReadySocket {
  NativeHandle handle;
  bool readable;  // data, or the peer has closed
  bool writable;
  bool failed;  // an error, such as a connection attempt that failed
};

// Which sockets among handles are ready now as they want, without waiting; only the ready
// ones. Event objects and kNoHandle are passed over.
std::vector<ReadySocket> ReadyNow(std::span<const WaitHandle> handles);

}  // namespace platform
