#pragma once
#include <cstddef>
#include <cstdint>

#include "plat/Socket.h"

namespace plat {

// A listening TCP socket on the port (0 picks a free one) with SO_REUSEADDR set, so a restarted
// program can bind again while old connections sit in TIME_WAIT. Invalid on failure.
Socket ListenTcp(uint16_t port, int backlog = 16, uint32_t bindAddress = 0 /* any */);

// Waits for one connection; the peer's address and port are reported as accepted. Invalid when the
// listener failed, timed out or was shut down.
Socket AcceptTcp(const Socket& listener, Ipv4Endpoint* peer = nullptr);

// A TCP socket not yet connected, so that its owner can publish it (and another thread can shut it
// down) before a long connect. Invalid on failure.
Socket OpenTcp();
// Connects the socket within the time-out; see below.
bool ConnectTcp(const Socket& socket, const Ipv4Endpoint& remote, uint32_t timeoutMs);

// Connects within the time-out. The connect runs non-blocking; a socket that becomes writable is
// checked with SO_ERROR, since a refused connect also shows as writable. The socket returned is
// blocking. Invalid on failure or time-out.
Socket ConnectTcp(const Ipv4Endpoint& remote, uint32_t timeoutMs);

// One send call, never raising SIGPIPE. Bytes sent, or -1.
long SendOnce(const Socket& socket, const void* data, size_t size);
// Sends everything, over partial sends. False on any failure.
bool SendAll(const Socket& socket, const void* data, size_t size);
// One receive of at most capacity bytes. Bytes received, 0 when the peer closed, -1 on failure or
// time-out.
long ReceiveOnce(const Socket& socket, void* buffer, size_t capacity);
// The same without waiting: what has come, at most capacity bytes; -1 (errno EAGAIN) when
// nothing has.
long ReceiveNow(const Socket& socket, void* buffer, size_t capacity);
// Whether the peer has closed its side with nothing left unread: a request that came before
// the close is then one nobody waits an answer for.
bool PeerClosedAndAllRead(const Socket& socket);
// Receives exactly size bytes over as many receives as needed. False on close, failure or time-out.
bool ReceiveExact(const Socket& socket, void* buffer, size_t size);

}  // namespace plat
