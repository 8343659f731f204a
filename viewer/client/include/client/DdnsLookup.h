#pragma once
#include <cstdint>

namespace kvl {

// Where and how patiently the DDNS service is asked.
struct DdnsSettings {
    uint16_t tcpPort = 9202;           // the TCP fallback after the UDP tries
    int udpTries = 3;
    uint32_t receiveTimeoutMs = 2000;  // per UDP try, and for the TCP answer
    uint32_t connectTimeoutMs = 2000;  // TCP connect
};

// Asks the DDNS service on (server, udpPort) for a station's address and ports; RvcResult codes.
int DdnsQuery(const DdnsSettings& settings, const char* server, uint16_t udpPort, const char* deviceName,
              uint32_t* ip, uint16_t* transportPort, uint16_t* controlPort);

}  // namespace kvl
