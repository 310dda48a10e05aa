#pragma once

#include <cstdint>
#include <string>

#include "net/http_client.h"

// The few socket calls the HTTP client and the name lookup make, as this system makes them.
namespace net::sockets {

// A new socket, platform::kNoHandle on failure. Not inherited by programs this one starts.
platform::NativeHandle Open(int family, int type, int protocol);
// 0 on success.
int Close(platform::NativeHandle socket);
// Ends both directions at once, so the peer sees the connection go; the socket stays open.
void ShutDown(platform::NativeHandle socket);

// Tells an open socket from a newcomer that was given the same number after it was
// closed; 0 when socket is not open.
std::uint64_t Identity(platform::NativeHandle socket);
// Whether socket is connected to a peer.
bool HasPeer(platform::NativeHandle socket);
// Whether the peer still holds the connection (it has not closed its end), without
// consuming anything and without waiting.
bool PeerStillOpen(platform::NativeHandle socket);

// Whether text is a dotted IPv4 address.
bool IsIpv4Address(const std::string& text);

// A signal another thread raises and the program's event loop can wait on: readable
// once raised. kSignalIsEvent says whether a wait must mark it as an event.
extern const bool kSignalIsEvent;
platform::NativeHandle CreateSignal();  // platform::kNoHandle on failure
void RaiseSignal(platform::NativeHandle signal);
void ClearSignal(platform::NativeHandle signal);
void DestroySignal(platform::NativeHandle signal);

}  // namespace net::sockets
