#pragma once
#include <cstdint>
#include <string>

namespace plat {

// The first IPv4 address (network order) of a host name or dotted address. False when none.
bool ResolveIpv4(const std::string& host, uint32_t& address);

}  // namespace plat
