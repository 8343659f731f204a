// The DDNS client through the operations behind the exports, against a capturing stand-in of the
// service (a UDP socket the test answers by hand) and against the real service run in-process.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ddnsd/DdnsServer.h"
#include "ddnsd/DdnsService.h"
#include "ddnsd/StationTable.h"
#include "plat/Tcp.h"
#include "plat/Udp.h"
#include "rec/DdnsHost.h"

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t kIdentity[15] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0};
constexpr int kTransportPort = 9880;  // 0x2698
constexpr int kControlPort = 9881;    // 0x2699
constexpr uint32_t kPassDeadlineMs = 30000;  // a safety net against hangs, not a timing check

// Answers arrive at once; a long receive time-out keeps loaded machines from losing them.
rec::DdnsTiming Patient() { return {rec::HNDS_TCP_PORT, 3000, 10, 3000, 3000}; }
// For exchanges that are meant to go unanswered.
rec::DdnsTiming Quick() { return {rec::HNDS_TCP_PORT, 150, 10, 500, 300}; }

uint32_t Loopback() { return plat::LoopbackIpv4(); }

// A port nothing listens on: connects to it are refused at once.
uint16_t ClosedTcpPort() {
    plat::Socket probe = plat::ListenTcp(0, 1, Loopback());
    return probe.LocalEndpoint().port;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
Bytes Le32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes IdentityBytes() { return Bytes(kIdentity, kIdentity + 15); }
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

int32_t CodeOf(const Bytes& datagram) {
    return datagram.size() >= 8 ? rec::PeekRequestCode(datagram.data(), datagram.size()) : 0;
}

Bytes LogonAnswer(int32_t result, int32_t detail, const std::string& name = "") {
    rec::HndsLogonAnswer answer{result, detail, {}};
    std::memcpy(answer.name.data(), name.data(), name.size());
    auto bytes = answer.Encode();
    return {bytes.begin(), bytes.end()};
}

Bytes RegisterAnswer(int32_t result) {
    auto bytes = rec::HndsRegisterAnswer{result}.Encode();
    return {bytes.begin(), bytes.end()};
}

// The real service with a fresh station table, on free loopback ports.
struct ServiceInProcess {
    std::string path;
    ddnsd::StationTable table;
    std::unique_ptr<ddnsd::DdnsService> service;
    std::unique_ptr<ddnsd::DdnsServer> server;

    explicit ServiceInProcess(bool udp = true) {
        static std::atomic<int> counter{0};
        path = ::testing::TempDir() + "ddns_client_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".db";
        std::remove(path.c_str());
        EXPECT_TRUE(table.Open(path));
        service = std::make_unique<ddnsd::DdnsService>(table);
        ddnsd::ServerOptions options;
        options.udpEnabled = udp;
        options.udpPort = 0;
        options.tcpPort = 0;
        options.bindAddress = Loopback();
        server = std::make_unique<ddnsd::DdnsServer>(*service, options);
        EXPECT_TRUE(server->Start());
    }
    ~ServiceInProcess() {
        server->Stop();
        table.Close();
        std::remove(path.c_str());
    }
    // A viewer's lookup over UDP.
    rec::HndsQueryAnswer Lookup(const std::string& name) {
        rec::HndsQuery query;
        std::memcpy(query.deviceName.data(), name.data(), name.size());
        auto bytes = query.Encode();
        plat::Socket viewer = plat::OpenUdp(0, Loopback());
        viewer.SetReceiveTimeout(kPassDeadlineMs);
        plat::SendDatagram(viewer, bytes.data(), bytes.size(), {Loopback(), server->UdpPort()});
        uint8_t answer[64];
        long size = plat::ReceiveDatagram(viewer, answer, sizeof answer);
        auto decoded = rec::DecodeQueryAnswer(answer, size > 0 ? static_cast<size_t>(size) : 0);
        return decoded ? *decoded : rec::HndsQueryAnswer{};
    }
};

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

TEST_F(DdnsClientTest, LogonRegisterAndLogoutAgainstTheService) {
    ServiceInProcess ddns;
    Init(ddns.server->UdpPort(), ddns.server->TcpPort(), Patient());
    EXPECT_EQ(LogonResult(), rec::KVL_ERR_DDNS_NO_LOGON_ANSWER);
    EXPECT_EQ(RegisterResult(), rec::KVL_ERR_DDNS_NO_REG_ANSWER);

    Done(rec::DdnsHostLogon);
    int result = 0, detail = 0;
    ASSERT_EQ(rec::DdnsGetLogonResult(&result, &detail), 0);
    EXPECT_EQ(result, rec::HNDS_LOGON_NOT_REGISTERED);
    EXPECT_EQ(detail, 1400);

    uint64_t before = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("cam01"), 0);
    WaitPass(before);
    EXPECT_EQ(RegisterResult(), rec::HNDS_REGISTER_OK);
    EXPECT_EQ(Name(rec::DdnsGetRegisterName), "cam01");

    Done(rec::DdnsHostLogon);
    EXPECT_EQ(LogonResult(), rec::HNDS_LOGON_REGISTERED);
    EXPECT_EQ(Name(rec::DdnsGetLogonName), "cam01");

    auto found = ddns.Lookup("cam01");
    EXPECT_EQ(found.result, rec::HNDS_QUERY_FOUND);
    EXPECT_STREQ(found.address.data(), "127.0.0.1");
    EXPECT_EQ(found.transportPort, kTransportPort);
    EXPECT_EQ(found.controlPort, kControlPort);

    // The logout datagram is queued at the service before the lookup that follows it.
    Done(rec::DdnsHostLogout);
    EXPECT_EQ(ddns.Lookup("cam01").result, rec::HNDS_QUERY_NOT_FOUND);
}

TEST_F(DdnsClientTest, DatagramsCarryTheExactBytes) {
    CapturingService service;
    Init(service.Port(), ClosedTcpPort(), Patient());

    uint64_t before = Passes();
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    EXPECT_EQ(service.Next(), Concat({kMagic, Le32(1002), Le32(kTransportPort), Le32(kControlPort), IdentityBytes(),
                                      Zeros(1)}));
    service.Answer(LogonAnswer(rec::HNDS_LOGON_NOT_REGISTERED, 1402));
    WaitPass(before);
    int result = 0, detail = 0;
    ASSERT_EQ(rec::DdnsGetLogonResult(&result, &detail), 0);
    EXPECT_EQ(result, rec::HNDS_LOGON_NOT_REGISTERED);
    EXPECT_EQ(detail, 1402);

    // A name of all 12 bytes travels without a terminator.
    before = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("abcdefghij12"), 0);
    const Bytes name = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', '1', '2'};
    EXPECT_EQ(service.Next(), Concat({kMagic, Le32(1003), Le32(kTransportPort), Le32(kControlPort), name, Zeros(4),
                                      IdentityBytes(), Zeros(41)}));
    service.Answer(RegisterAnswer(rec::HNDS_REGISTER_NAME_TAKEN));
    WaitPass(before);
    EXPECT_EQ(RegisterResult(), rec::HNDS_REGISTER_NAME_TAKEN);

    // A shorter name is NUL-padded.
    before = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("\xe4\xb8\xad\xe6\x96\x87"), 0);  // two ideographs, six bytes
    Bytes padded = service.Next();
    ASSERT_EQ(padded.size(), 88u);
    EXPECT_EQ(Bytes(padded.begin() + 16, padded.begin() + 28),
              Concat({{0xe4, 0xb8, 0xad, 0xe6, 0x96, 0x87}, Zeros(6)}));
    service.Answer(RegisterAnswer(rec::HNDS_REGISTER_OK));
    WaitPass(before);

    Done(rec::DdnsHostLogout);
    EXPECT_EQ(service.Next(), Concat({kMagic, Le32(1004), IdentityBytes(), Zeros(1)}));
}

TEST_F(DdnsClientTest, ThreeUdpTriesThenTcp) {
    CapturingService silentUdp;
    ServiceInProcess ddns(/*udp=*/false);
    Init(silentUdp.Port(), ddns.server->TcpPort(), Quick());

    Done(rec::DdnsHostLogon);
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(CodeOf(silentUdp.Next()), rec::HNDS_LOGON);
    EXPECT_FALSE(silentUdp.HasMore());
    EXPECT_EQ(LogonResult(), rec::HNDS_LOGON_NOT_REGISTERED);

    uint64_t before = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("tcponly"), 0);
    WaitPass(before);
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(CodeOf(silentUdp.Next()), rec::HNDS_REGISTER);
    EXPECT_EQ(RegisterResult(), rec::HNDS_REGISTER_OK);
    EXPECT_EQ(ddns.table.FindByName("tcponly").value_or(ddnsd::StationRecord{}).controlPort, kControlPort);
}

TEST_F(DdnsClientTest, NoServiceMeansNoAnswerAndAFailedRelogonForgetsTheLastOne) {
    CapturingService service;
    Init(service.Port(), ClosedTcpPort(), Quick());

    Done(rec::DdnsHostLogon);
    EXPECT_EQ(LogonResult(), rec::KVL_ERR_DDNS_NO_LOGON_ANSWER);
    while (service.HasMore()) {
    }

    uint64_t before = Passes();
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    service.Next();
    service.Answer(LogonAnswer(rec::HNDS_LOGON_REGISTERED, 1400, "cam01"));
    WaitPass(before);
    EXPECT_EQ(LogonResult(), rec::HNDS_LOGON_REGISTERED);

    Done(rec::DdnsHostLogon);
    EXPECT_EQ(LogonResult(), rec::KVL_ERR_DDNS_NO_LOGON_ANSWER);

    // Without a logon answer a registration sends nothing.
    while (service.HasMore()) {
    }
    uint64_t beforeRegister = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("cam02"), 0);
    WaitPass(beforeRegister);
    EXPECT_FALSE(service.HasMore());
    EXPECT_EQ(RegisterResult(), rec::KVL_ERR_DDNS_NO_REG_ANSWER);
}

TEST_F(DdnsClientTest, AnswersFromAnotherAddressOrOfAnotherSizeAreIgnored) {
    CapturingService service;
    plat::Socket impostor = plat::OpenUdp(0, htonl(0x7F000002));  // 127.0.0.2
    ASSERT_TRUE(impostor.Valid());
    Init(service.Port(), ClosedTcpPort(), Patient());

    uint64_t before = Passes();
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_LOGON);
    Bytes forged = LogonAnswer(rec::HNDS_LOGON_REFUSED, 1401);
    plat::SendDatagram(impostor, forged.data(), forged.size(), service.lastSender);

    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_LOGON);
    service.Answer(Bytes(20, 0x42));

    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_LOGON);
    service.Answer(LogonAnswer(rec::HNDS_LOGON_NOT_REGISTERED, 1403));
    WaitPass(before);
    EXPECT_EQ(LogonResult(), rec::HNDS_LOGON_NOT_REGISTERED);
}

TEST_F(DdnsClientTest, RefusedRequestsSendNothing) {
    CapturingService service;
    Init(service.Port(), ClosedTcpPort(), Patient());

    // Before the service was ever resolved, a logout has no one to go to.
    Done(rec::DdnsHostLogout);

    // Names that break the rules are refused before anything is queued.
    uint64_t before = Passes();
    for (const char* bad : {"", "0123456789abc", "Cam01", "cam_01", "\xe4\xb8\x80x"}) EXPECT_EQ(rec::DdnsHostRegister(bad), 0);
    EXPECT_EQ(rec::DdnsHostRegister(nullptr), 0);
    EXPECT_EQ(Passes(), before);

    // A logon while a registration is under way is dropped.
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_LOGON);  // the first thing ever sent
    service.Answer(LogonAnswer(rec::HNDS_LOGON_NOT_REGISTERED, 1400));
    WaitPass(before);

    before = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("cam01"), 0);
    ASSERT_EQ(CodeOf(service.Next()), rec::HNDS_REGISTER);
    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    ASSERT_EQ(rec::DdnsHostRegister("cam02"), 0);
    service.Answer(RegisterAnswer(rec::HNDS_REGISTER_OK));
    WaitPass(before);
    EXPECT_EQ(Name(rec::DdnsGetRegisterName), "cam01");

    Done(rec::DdnsHostLogout);
    EXPECT_EQ(CodeOf(service.Next()), rec::HNDS_LOGOUT);  // no logon slipped in before it
}

TEST_F(DdnsClientTest, UninitEndsAnExchangeAndSendsNothingMore) {
    CapturingService silentUdp;
    plat::Socket silentTcp = plat::ListenTcp(0, 4, Loopback());
    Init(silentUdp.Port(), silentTcp.LocalEndpoint().port, Patient());

    ASSERT_EQ(rec::DdnsHostLogon(), 0);
    ASSERT_EQ(CodeOf(silentUdp.Next()), rec::HNDS_LOGON);
    ASSERT_EQ(rec::DdnsHostUninit(), 0);  // during the first 3-second wait

    // The worker has been joined, so anything it sent is already queued here.
    EXPECT_FALSE(silentUdp.HasMore());
    silentTcp.SetReceiveTimeout(1);
    EXPECT_FALSE(plat::AcceptTcp(silentTcp).Valid());
    EXPECT_EQ(rec::DdnsHostLogon(), rec::KVL_ERR_DDNS_NOT_READY);
}

TEST_F(DdnsClientTest, LongServerNamesAreKeptWhole) {
    ServiceInProcess ddns;
    // 23 characters naming 127.0.0.1; cut to 19 it would name 127.0.0.0.
    Init(ddns.server->UdpPort(), ddns.server->TcpPort(), Patient(), "127.000000000000000.0.1");
    Done(rec::DdnsHostLogon);
    EXPECT_EQ(LogonResult(), rec::HNDS_LOGON_NOT_REGISTERED);
}

TEST_F(DdnsClientTest, ExportChecks) {
    int result = 0, detail = 0;
    char name[12];
    EXPECT_EQ(rec::DdnsHostLogon(), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsHostRegister("cam01"), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsHostLogout(), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsGetLogonResult(&result, &detail), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsGetRegisterResult(&result), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsGetLogonName(name), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsGetRegisterName(name), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsHostUninit(), rec::KVL_ERR_DDNS_NOT_READY);

    // Refused configurations leave no client behind.
    const std::string tooLong(256, 'a');
    for (int udpPort : {0, 9200}) {
        const char* host = udpPort ? tooLong.c_str() : "127.0.0.1";
        EXPECT_EQ(rec::DdnsHostInit(udpPort, kIdentity, host, kTransportPort, kControlPort), rec::KVL_ERR_DDNS_NOT_READY);
        EXPECT_EQ(rec::DdnsHostLogon(), rec::KVL_ERR_DDNS_NOT_READY);
    }
    EXPECT_EQ(rec::DdnsHostInit(9200, nullptr, "127.0.0.1", kTransportPort, kControlPort), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsHostInit(9200, kIdentity, nullptr, kTransportPort, kControlPort), rec::KVL_ERR_DDNS_NOT_READY);
    EXPECT_EQ(rec::DdnsHostInit(9200, kIdentity, "127.0.0.1", 0, kControlPort), rec::KVL_ERR_DDNS_NOT_READY);

    ASSERT_EQ(rec::DdnsHostInit(9200, kIdentity, "127.0.0.1", kTransportPort, kControlPort), 0);
    EXPECT_EQ(rec::DdnsGetLogonResult(nullptr, &detail), rec::KVL_ERR_INVALID_ARG);
    EXPECT_EQ(rec::DdnsGetRegisterResult(nullptr), rec::KVL_ERR_INVALID_ARG);
    EXPECT_EQ(rec::DdnsGetLogonName(nullptr), rec::KVL_ERR_INVALID_ARG);
    EXPECT_EQ(Name(rec::DdnsGetLogonName), "");
    // Initialising again reconfigures the client that exists.
    EXPECT_EQ(rec::DdnsHostInit(9201, kIdentity, "127.0.0.1", kTransportPort, kControlPort), 0);
}

}  // namespace
