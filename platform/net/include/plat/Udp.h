#pragma once
#include <cstddef>
#include <cstdint>

#include "plat/Socket.h"

namespace plat {

// A UDP socket bound to the port (0 picks a free one). Invalid on failure.
Socket OpenUdp(uint16_t port = 0, uint32_t bindAddress = 0 /* any */);

// Sends one datagram, never raising SIGPIPE. False on failure or a partial send.
bool SendDatagram(const Socket& socket, const void* data, size_t size, const Ipv4Endpoint& to);

// Receives one datagram into the buffer and returns its real size, which is larger than the
// capacity when it was cut (so over-long datagrams are recognised); the sender is reported.
// -1 on failure, time-out or shutdown.
long ReceiveDatagram(const Socket& socket, void* buffer, size_t capacity, Ipv4Endpoint* from = nullptr);

}  // namespace plat
