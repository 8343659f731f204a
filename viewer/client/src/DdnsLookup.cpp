/*
 * Looks up a station by name at the DDNS service, first over UDP with several tries and then once
 * over TCP. The same encoded request serves both ways, and both end in TakeAnswer, which turns a
 * decoded answer into a result code and the caller's outputs. A definite found or not found over
 * UDP ends the query; silence, a send failure or an unusable datagram leads on to the next try.
 */
#include "client/DdnsLookup.h"

#include <cstring>
#include <optional>
#include <string>

#include "client/RvcResult.h"
#include "plat/Resolve.h"
#include "plat/Tcp.h"
#include "plat/Udp.h"
#include "fmt/HndsProtocol.h"

namespace kvl {
namespace {

// The answer's address and ports when it says found.
int TakeAnswer(const rec::HndsQueryAnswer& answer, uint32_t* ip, uint16_t* transportPort, uint16_t* controlPort) {
    // Only an explicit not found means that the name is unknown; any other result short of found
    // counts as a network failure.
    if (answer.result == rec::HNDS_QUERY_NOT_FOUND) return RVC_E_DDNS_UNKNOWN;
    if (answer.result != rec::HNDS_QUERY_FOUND) return RVC_E_DDNS_NETWORK;
    // The address field need not end in a NUL.
    const std::string text(answer.address.data(), strnlen(answer.address.data(), answer.address.size()));
    uint32_t address = 0;
    if (!plat::ParseIpv4(text, address)) return RVC_E_DDNS_NETWORK;
    // Outputs are written only once the address has parsed, so a failed query leaves the caller's
    // variables as they were. Null outputs are skipped.
    if (ip) *ip = address;
    if (transportPort) *transportPort = static_cast<uint16_t>(answer.transportPort);
    if (controlPort) *controlPort = static_cast<uint16_t>(answer.controlPort);
    return RVC_OK;
}

}  // namespace

int DdnsQuery(const DdnsSettings& settings, const char* server, uint16_t udpPort, const char* deviceName,
              uint32_t* ip, uint16_t* transportPort, uint16_t* controlPort) {
    uint32_t serverAddress = 0;
    // Without the service's address nothing is sent: 0.0.0.0 would reach this very machine.
    if (!server || !plat::ResolveIpv4(server, serverAddress) || serverAddress == 0) return RVC_E_DDNS_NETWORK;
    rec::HndsQuery query;
    // A name as long as the field fills it with no NUL at the end, and a longer one is cut to fit.
    if (deviceName) std::memcpy(query.deviceName.data(), deviceName, strnlen(deviceName, query.deviceName.size()));
    const auto request = query.Encode();
    const plat::Ipv4Endpoint udpService{serverAddress, udpPort};

    {
        plat::Socket udp = plat::OpenUdp();
        if (udp.Valid() && udp.SetReceiveTimeout(settings.receiveTimeoutMs)) {
            // Every pass uses up a try, also one whose datagram is rejected. With the defaults, a
            // silent service costs 3 * 2000 ms before TCP is tried.
            for (int attempt = 0; attempt < settings.udpTries; ++attempt) {
                if (!plat::SendDatagram(udp, request.data(), request.size(), udpService)) continue;
                // The spare byte makes an oversized datagram show up as too long, where an exact
                // buffer would cut it to the valid size.
                uint8_t answer[rec::kHndsQueryAnswerSize + 1];
                plat::Ipv4Endpoint from;
                const long got = plat::ReceiveDatagram(udp, answer, sizeof answer, &from);
                // Only the service itself may answer: anyone else could redirect the login.
                if (got < 0 || !(from == udpService)) continue;
                const auto decoded = rec::DecodeQueryAnswer(answer, static_cast<size_t>(got));
                if (!decoded) continue;
                // Any other result is not final here: the loop asks again, and TCP follows after
                // the last try.
                if (decoded->result == rec::HNDS_QUERY_FOUND || decoded->result == rec::HNDS_QUERY_NOT_FOUND)
                    return TakeAnswer(*decoded, ip, transportPort, controlPort);
            }
        }
    }

    // The UDP socket is already closed by the end of its block. TCP gets a single attempt, and
    // each failure from here on is final.
    plat::Socket tcp = plat::ConnectTcp({serverAddress, settings.tcpPort}, settings.connectTimeoutMs);
    if (!tcp.Valid() || !tcp.SetReceiveTimeout(settings.receiveTimeoutMs)) return RVC_E_DDNS_NETWORK;
    if (plat::SendOnce(tcp, request.data(), request.size()) != static_cast<long>(request.size()))
        return RVC_E_DDNS_NETWORK;
    uint8_t answer[rec::kHndsQueryAnswerSize] = {};
    // TCP may deliver the answer in pieces, so the full fixed size is collected before decoding.
    if (!plat::ReceiveExact(tcp, answer, sizeof answer)) return RVC_E_DDNS_NETWORK;
    const auto decoded = rec::DecodeQueryAnswer(answer, sizeof answer);
    if (!decoded) return RVC_E_DDNS_NETWORK;
    return TakeAnswer(*decoded, ip, transportPort, controlPort);
}

}  // namespace kvl
