// The DDNS client against the real service, run in-process.
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "DdnsTestKit.h"
#include "ddnsd/DdnsServer.h"
#include "ddnsd/DdnsService.h"
#include "ddnsd/StationTable.h"

namespace {

using namespace ddns_test;

// The real service with a fresh station table, on free loopback ports.
struct ServiceInProcess {
    std::string path;
    ddnsd::StationTable table;
    std::unique_ptr<ddnsd::DdnsService> service;
    std::unique_ptr<ddnsd::DdnsServer> server;
    std::atomic<int64_t> now{1'700'000'000};  // the service's clock, stepped by the tests

    explicit ServiceInProcess(bool udp = true) {
        static std::atomic<int> counter{0};
        path = ::testing::TempDir() + "ddns_client_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".db";
        std::remove(path.c_str());
        EXPECT_TRUE(table.Open(path));
        ddnsd::ServiceOptions serviceOptions;
        serviceOptions.clock = [this] { return now.load(); };
        serviceOptions.log = [](const std::string&) {};
        service = std::make_unique<ddnsd::DdnsService>(table, serviceOptions);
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
    // A logon with the station's identity from another loopback address, as a stranger who saw it
    // would send; the answer's result.
    int32_t StrangerLogon(const char* from) {
        rec::BoardIdentityBytes identity{};
        std::memcpy(identity.data(), kIdentity, identity.size());
        auto bytes = rec::HndsLogonRequest{4000, 4001, identity}.Encode();
        uint32_t address = 0;
        plat::ParseIpv4(from, address);
        plat::Socket stranger = plat::OpenUdp(0, address);
        stranger.SetReceiveTimeout(kPassDeadlineMs);
        plat::SendDatagram(stranger, bytes.data(), bytes.size(), {Loopback(), server->UdpPort()});
        uint8_t answer[64];
        long size = plat::ReceiveDatagram(stranger, answer, sizeof answer);
        auto decoded = rec::DecodeLogonAnswer(answer, size > 0 ? static_cast<size_t>(size) : 0);
        return decoded ? decoded->result : 0;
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

// A station that stopped (logged out) keeps its name: strangers with its identity from other
// addresses are refused, and the station's own next logon gets its name back.
TEST_F(DdnsClientTest, AStoppedStationKeepsItsNameAgainstStrangers) {
    ServiceInProcess ddns;
    Init(ddns.server->UdpPort(), ddns.server->TcpPort(), Patient());
    Done(rec::DdnsHostLogon);
    uint64_t before = Passes();
    ASSERT_EQ(rec::DdnsHostRegister("cam01"), 0);
    WaitPass(before);
    ASSERT_EQ(RegisterResult(), rec::HNDS_REGISTER_OK);
    Done(rec::DdnsHostLogout);
    EXPECT_EQ(ddns.Lookup("cam01").result, rec::HNDS_QUERY_NOT_FOUND);

    for (const char* stranger : {"127.0.3.1", "127.0.3.2", "127.5.6.7"}) {
        ddns.now += 60;
        EXPECT_EQ(ddns.StrangerLogon(stranger), rec::HNDS_LOGON_REFUSED) << stranger;
        EXPECT_EQ(ddns.Lookup("cam01").result, rec::HNDS_QUERY_NOT_FOUND) << stranger;
    }
    Done(rec::DdnsHostLogon);
    EXPECT_EQ(LogonResult(), rec::HNDS_LOGON_REGISTERED);
    EXPECT_EQ(Name(rec::DdnsGetLogonName), "cam01");
    const auto found = ddns.Lookup("cam01");
    EXPECT_EQ(found.result, rec::HNDS_QUERY_FOUND);
    EXPECT_STREQ(found.address.data(), "127.0.0.1");
    EXPECT_EQ(found.transportPort, kTransportPort);
}

// When a stranger holds the station's identity at another address, the station's logons are
// refused: it says so once (a log event and a line on standard error), however often it tries,
// and once more when a logon is accepted again.
TEST_F(DdnsClientTest, ARefusedLogonIsSaidOnceAndSoIsItsEnd) {
    ServiceInProcess ddns;
    std::mutex eventsMutex;
    std::vector<std::pair<int32_t, int32_t>> events;  // code, state
    rec::DdnsSetEventSink([&](int32_t code, const void* payload, int length) {
        int32_t state = 0;
        if (length >= 4) std::memcpy(&state, payload, sizeof state);
        std::lock_guard guard(eventsMutex);
        events.emplace_back(code, state);
    });
    ASSERT_EQ(ddns.StrangerLogon("127.0.4.4"), rec::HNDS_LOGON_NOT_REGISTERED);
    Init(ddns.server->UdpPort(), ddns.server->TcpPort(), Patient());
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        Done(rec::DdnsHostLogon);
        EXPECT_EQ(LogonResult(), rec::HNDS_LOGON_REFUSED);
    }
    ddns.now += 301;  // the stranger's hold has passed
    Done(rec::DdnsHostLogon);
    EXPECT_EQ(LogonResult(), rec::HNDS_LOGON_NOT_REGISTERED);
    Done(rec::DdnsHostLogon);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The client holds the sink, which writes into this test's locals: it goes first.
    ASSERT_EQ(rec::DdnsHostUninit(), 0);
    rec::DdnsSetEventSink({});

    std::lock_guard guard(eventsMutex);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{KVL_LOG_DDNS_LOGON, KVL_DDNS_LOGON_REFUSED},
                                                               {KVL_LOG_DDNS_LOGON, KVL_DDNS_LOGON_ACCEPTED_AGAIN}};
    EXPECT_EQ(events, expected);
    size_t refusedLines = 0;
    for (size_t at = said.find("refused the station's logon"); at != std::string::npos;
         at = said.find("refused the station's logon", at + 1))
        ++refusedLines;
    EXPECT_EQ(refusedLines, 1u) << said;
    EXPECT_NE(said.find("accepts the station's logon again"), std::string::npos) << said;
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

TEST_F(DdnsClientTest, LongServerNamesAreKeptWhole) {
    ServiceInProcess ddns;
    // 23 characters naming 127.0.0.1; cut to 19 it would name 127.0.0.0.
    Init(ddns.server->UdpPort(), ddns.server->TcpPort(), Patient(), "127.000000000000000.0.1");
    Done(rec::DdnsHostLogon);
    EXPECT_EQ(LogonResult(), rec::HNDS_LOGON_NOT_REGISTERED);
}

}  // namespace
