#pragma once
// What the DDNS client tests share: the board identity and ports, exchange timings, a capturing
// stand-in of the service (a UDP socket the test answers by hand) and the fixture over the
// operations behind the exports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "plat/Tcp.h"
#include "plat/Udp.h"
#include "rec/DdnsHost.h"

namespace ddns_test {

using Bytes = std::vector<uint8_t>;

const uint8_t kIdentity[15] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0};
constexpr int kTransportPort = 9880;  // 0x2698
constexpr int kControlPort = 9881;    // 0x2699
constexpr uint32_t kPassDeadlineMs = 30000;  // a safety net against hangs, not a timing check

// Answers arrive at once; a long receive time-out keeps loaded machines from losing them.
inline rec::DdnsTiming Patient() { return {rec::HNDS_TCP_PORT, 3000, 10, 3000, 3000}; }
// For exchanges that are meant to go unanswered.
inline rec::DdnsTiming Quick() { return {rec::HNDS_TCP_PORT, 150, 10, 500, 300}; }

inline uint32_t Loopback() { return plat::LoopbackIpv4(); }

// A port nothing listens on: connects to it are refused at once.
inline uint16_t ClosedTcpPort() {
    plat::Socket probe = plat::ListenTcp(0, 1, Loopback());
    return probe.LocalEndpoint().port;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
inline Bytes Le32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
inline Bytes Zeros(size_t n) { return Bytes(n, 0); }
inline Bytes IdentityBytes() { return Bytes(kIdentity, kIdentity + 15); }
const Bytes kMagic = {'H', 'N', 'D', 'S'};

// The service as a bare UDP socket: the test reads what the client sends and answers by hand.
struct CapturingService {
    plat::Socket udp = plat::OpenUdp(0, Loopback());
    plat::Ipv4Endpoint lastSender;

    uint16_t Port() const { return udp.LocalEndpoint().port; }
    Bytes Next(uint32_t timeoutMs = kPassDeadlineMs) {
        udp.SetReceiveTimeout(timeoutMs);
        Bytes buffer(512);
        long size = plat::ReceiveDatagram(udp, buffer.data(), buffer.size(), &lastSender);
        buffer.resize(size > 0 ? static_cast<size_t>(size) : 0);
        return buffer;
    }
    // Whether a datagram is already waiting (the client's worker has stopped, so nothing is in flight).
    bool HasMore() { return !Next(1).empty(); }
    void Answer(const Bytes& bytes) { plat::SendDatagram(udp, bytes.data(), bytes.size(), lastSender); }
};

inline int32_t CodeOf(const Bytes& datagram) {
    return datagram.size() >= 8 ? rec::PeekRequestCode(datagram.data(), datagram.size()) : 0;
}

inline Bytes LogonAnswer(int32_t result, int32_t detail, const std::string& name = "") {
    rec::HndsLogonAnswer answer{result, detail, {}};
    std::memcpy(answer.name.data(), name.data(), name.size());
    auto bytes = answer.Encode();
    return {bytes.begin(), bytes.end()};
}

inline Bytes RegisterAnswer(int32_t result) {
    auto bytes = rec::HndsRegisterAnswer{result}.Encode();
    return {bytes.begin(), bytes.end()};
}

class DdnsClientTest : public ::testing::Test {
protected:
    void TearDown() override {
        rec::DdnsHostUninit();
        rec::DdnsSetTiming({});
    }

    void Init(uint16_t udpPort, uint16_t tcpPort, rec::DdnsTiming timing, const char* host = "127.0.0.1") {
        timing.tcpPort = tcpPort;
        rec::DdnsSetTiming(timing);
        ASSERT_EQ(rec::DdnsHostInit(udpPort, kIdentity, host, kTransportPort, kControlPort), 0);
    }

    uint64_t Passes() { return rec::DdnsCurrentClient()->CompletedPasses(); }
    void WaitPass(uint64_t before) { ASSERT_TRUE(rec::DdnsCurrentClient()->WaitForPasses(before + 1, kPassDeadlineMs)); }
    // Queues a request and waits until the worker has done it.
    void Done(int (*request)()) {
        uint64_t before = Passes();
        ASSERT_EQ(request(), 0);
        WaitPass(before);
    }

    static int LogonResult() {
        int result = 0, detail = 0;
        int code = rec::DdnsGetLogonResult(&result, &detail);
        return code == 0 ? result : code;
    }
    static int RegisterResult() {
        int result = 0;
        int code = rec::DdnsGetRegisterResult(&result);
        return code == 0 ? result : code;
    }
    static std::string Name(int (*get)(char*)) {
        char name[12];
        EXPECT_EQ(get(name), 0);
        return std::string(name, strnlen(name, sizeof name));
    }
};

}  // namespace ddns_test
