#pragma once

#include <span>
#include <string>
#include <utility>

#include "net/http_client.h"

// The socket calls the loopback servers and the test pump make, as this system makes them.
namespace net_test::sockets {

using net::kNoSocket;
using net::SocketHandle;

// A new TCP socket bound to 127.0.0.1 on a port the system picks; throws on failure.
std::pair<SocketHandle, int> BindLoopback();
bool Listen(SocketHandle socket);
// The next connection, kNoSocket when accepting failed (also once the socket is closed).
SocketHandle Accept(SocketHandle listening);
// As recv()/send(): bytes moved, 0 at the end of the stream, below 0 on errors.
long Receive(SocketHandle socket, char* buffer, std::size_t size);
long SendSome(SocketHandle socket, const char* bytes, std::size_t size);
void ShutDown(SocketHandle socket);
// Stops a listening socket so that a thread blocked in Accept() returns; sets listening
// to kNoSocket when that closed it.
void StopListening(SocketHandle& listening);
void Close(SocketHandle socket);
// Whether the peer has closed this connection, judged without consuming anything.
bool PeerClosed(SocketHandle socket);

// Blocks until one of the sockets is ready as it asks or timeout_ms has passed.
void WaitForSockets(std::span<const platform::WaitHandle> sockets, int timeout_ms);

// Number of sockets (on Linux: of all descriptors) this process has open.
int OpenSocketCount();

// Sets an environment variable for this process (value nullptr: removes it).
void SetEnv(const char* name, const char* value);

}  // namespace net_test::sockets
