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

// For a socket bound to any address that answers each datagram from the address it came to (the
// address its clients asked, and so the one they accept answers from): makes the kernel report
// that address with every datagram. False when the socket refuses.
bool ReportLocalAddresses(const Socket& socket);
// As ReceiveDatagram; also stores the local address the datagram was sent to (network order), or
// 0 when the kernel did not report it. For a datagram sent to a broadcast or multicast address
// this is the local address of the interface it arrived on, which is fit to answer from.
long ReceiveDatagramAt(const Socket& socket, void* buffer, size_t capacity, Ipv4Endpoint* from,
                       uint32_t* localAddress);
// As SendDatagram, leaving from the given local address (0 lets the kernel pick one).
bool SendDatagramFrom(const Socket& socket, const void* data, size_t size, const Ipv4Endpoint& to,
                      uint32_t localAddress);

}  // namespace plat
