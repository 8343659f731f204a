// The DDNS client against the real service, run in-process.
#include <atomic>
#include <cstdio>
#include <memory>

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
