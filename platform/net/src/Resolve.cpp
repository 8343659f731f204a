/*
 * Asks the system resolver for IPv4 results only and keeps the first; the caller's address is
 * written only on success, and the result list is freed once it is read.
 */
#include "plat/Resolve.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace plat {

bool ResolveIpv4(const std::string& host, uint32_t& address) {
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

}  // namespace plat
