#pragma once

// The system's socket and name lookup declarations (getaddrinfo, inet_ntop, sockaddr_in6).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#endif
