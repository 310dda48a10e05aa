#pragma once

#include <span>
#include <string>
#include <utility>

#include "net/http_client.h"

// The socket calls the loopback servers and the test pump make, as this system makes them.
namespace net_test::sockets {

using platform::kNoHandle;
using platform::NativeHandle;

// A new TCP socket bound to 127.0.0.1 on a port the system picks; throws on failure.
std::pair<platform::NativeHandle, int> BindLoopback();
bool Listen(platform::NativeHandle socket);
// The next connection, platform::kNoHandle when accepting failed (also once the socket is closed).
platform::NativeHandle Accept(platform::NativeHandle listening);
// As recv()/send(): bytes moved, 0 at the end of the stream, below 0 on errors.
long Receive(platform::NativeHandle socket, char* buffer, std::size_t size);
long SendSome(platform::NativeHandle socket, const char* bytes, std::size_t size);
void ShutDown(platform::NativeHandle socket);
// Stops a listening socket so that a thread blocked in Accept() returns; sets listening
// to platform::kNoHandle when that closed it.
void StopListening(platform::NativeHandle& listening);
void Close(platform::NativeHandle socket);
// Whether the peer has closed this connection, judged without consuming anything.
bool PeerClosed(platform::NativeHandle socket);

// Blocks until one of the sockets is ready as it asks or timeout_ms has passed.
void WaitForSockets(std::span<const platform::WaitHandle> sockets, int timeout_ms);

// Number of sockets (on Linux: of all descriptors) this process has open.
int OpenSocketCount();

// Sets an environment variable for this process (value nullptr: removes it).
void SetEnv(const char* name, const char* value);

}  // namespace net_test::sockets
