/*
 * Converts between endpoint values and the sockaddr_in of the socket calls; only the port changes
 * byte order, as the address is already in network order.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>

#include "plat/Socket.h"

namespace plat::detail {

inline sockaddr_in ToSockAddr(uint32_t address, uint16_t port) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = address;
    out.sin_port = htons(port);
    return out;
}

inline Ipv4Endpoint FromSockAddr(const sockaddr_in& in) { return {in.sin_addr.s_addr, ntohs(in.sin_port)}; }

}  // namespace plat::detail
