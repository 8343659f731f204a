/*
 * Runs DdnsQuery over real loopback sockets against a DDNS service living in the test process. The
 * fixture registers one station, shop42, in a temporary table, and each test then picks through
 * Serve which of UDP and TCP the service answers on. A transport left off gets a port number
 * nobody serves, so the result code tells which path the lookup took: found, unknown name or
 * network failure. The last two tests start no service at all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "client/DdnsLookup.h"
#include "client/RvcResult.h"
#include "ddnsd/DdnsServer.h"
#include "ddnsd/DdnsService.h"
#include "ddnsd/StationTable.h"
#include "plat/Udp.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

class DdnsLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time from sharing a table file.
        path_ = fs::temp_directory_path() / ("kvl-ddns-" + std::to_string(::getpid()) + ".db");
        fs::remove(path_);
        ASSERT_TRUE(table_.Open(path_.string()));
        rec::BoardIdentityBytes identity{};
        identity.fill('7');
        // Registered under the same fixed clock the service gets in Serve, so the entry's age
        // stays zero however long a test runs.
        ASSERT_EQ(table_.Register(identity, "shop42", "10.1.2.3", 9880, 9881, service_clock()),
                  ddnsd::RegisterOutcome::Registered);
        // Short, because several tests have to sit out tries that nobody answers.
        settings_.receiveTimeoutMs = 200;
        settings_.connectTimeoutMs = 200;
    }
    void TearDown() override {
        // The server refers to the service and the service to the table, so serving ends before
        // the table is closed, and the file goes last.
        server_.reset();
        table_.Close();
        fs::remove(path_);
    }
    static int64_t service_clock() { return 1000; }

    void Serve(bool udp, bool tcp) {
        ddnsd::ServiceOptions options;
        options.clock = service_clock;
        service_ = std::make_unique<ddnsd::DdnsService>(table_, options);
        ddnsd::ServerOptions serverOptions;
        serverOptions.udpEnabled = udp;
        serverOptions.tcpEnabled = tcp;
        // Port 0 lets the system choose; the real numbers can be read only after Start.
        serverOptions.udpPort = 0;
        serverOptions.tcpPort = 0;
        serverOptions.bindAddress = plat::LoopbackIpv4();
        server_ = std::make_unique<ddnsd::DdnsServer>(*service_, serverOptions);
        ASSERT_TRUE(server_->Start());
        settings_.tcpPort = tcp ? server_->TcpPort() : FreePort();
    }
    // Call only after Serve, since server_ is null before it. With UDP off the server's port reads
    // 0 and an unserved one stands in.
    uint16_t UdpPort() const { return server_->UdpPort() ? server_->UdpPort() : FreePort(); }
    static uint16_t FreePort() {
        // The socket closes on return, which leaves a port number that was free a moment ago.
        plat::Socket s = plat::OpenUdp(0, plat::LoopbackIpv4());
        return s.LocalEndpoint().port;
    }

    fs::path path_;
    ddnsd::StationTable table_;
    std::unique_ptr<ddnsd::DdnsService> service_;
    std::unique_ptr<ddnsd::DdnsServer> server_;
    DdnsSettings settings_;
};

TEST_F(DdnsLookupTest, FindsARegisteredStationOverUdp) {
    Serve(true, false);
    uint32_t ip = 0;
    uint16_t transport = 0, control = 0;
    ASSERT_EQ(DdnsQuery(settings_, "127.0.0.1", UdpPort(), "shop42", &ip, &transport, &control), RVC_OK);
    EXPECT_EQ(plat::FormatIpv4(ip), "10.1.2.3");
    EXPECT_EQ(transport, 9880);
    EXPECT_EQ(control, 9881);
}

TEST_F(DdnsLookupTest, UnknownNameEndsTheLookupAtOnce) {
    Serve(true, false);
    uint32_t ip = 0;
    uint16_t t = 0, c = 0;
    // No TCP service runs here, so going on to TCP would end in RVC_E_DDNS_NETWORK; this code
    // shows the UDP answer settled it.
    EXPECT_EQ(DdnsQuery(settings_, "127.0.0.1", UdpPort(), "nobody", &ip, &t, &c), RVC_E_DDNS_UNKNOWN);
}

TEST_F(DdnsLookupTest, ServiceAnsweringOnlyOverTcpIsFoundAfterTheUdpTries) {
    Serve(false, true);
    uint32_t ip = 0;
    uint16_t t = 0, c = 0;
    ASSERT_EQ(DdnsQuery(settings_, "127.0.0.1", UdpPort(), "shop42", &ip, &t, &c), RVC_OK);
    EXPECT_EQ(plat::FormatIpv4(ip), "10.1.2.3");
    EXPECT_EQ(DdnsQuery(settings_, "127.0.0.1", UdpPort(), "nobody", &ip, &t, &c), RVC_E_DDNS_UNKNOWN);
}

TEST_F(DdnsLookupTest, UnreachableServiceOrUnresolvableNameIsANetworkFailure) {
    settings_.tcpPort = FreePort();
    uint32_t ip = 0;
    uint16_t t = 0, c = 0;
    EXPECT_EQ(DdnsQuery(settings_, "127.0.0.1", FreePort(), "shop42", &ip, &t, &c), RVC_E_DDNS_NETWORK);
    // The .invalid domain is reserved and never resolves, so the port given here plays no part.
    EXPECT_EQ(DdnsQuery(settings_, "no-such-host.invalid", 9200, "shop42", &ip, &t, &c), RVC_E_DDNS_NETWORK);
}

TEST_F(DdnsLookupTest, AnswersFromAnotherSenderAreNotBelieved) {
    // A "service" whose answers come from a socket other than the one asked.
    plat::Socket asked = plat::OpenUdp(0, plat::LoopbackIpv4());
    plat::Socket impostor = plat::OpenUdp(0, plat::LoopbackIpv4());
    std::thread spoof([&] {
        uint8_t request[64];
        plat::Ipv4Endpoint from;
        for (int i = 0; i < 3; ++i) {
            if (plat::ReceiveDatagram(asked, request, sizeof request, &from) < 0) return;
            rec::HndsQueryAnswer answer;
            answer.result = rec::HNDS_QUERY_FOUND;
            std::memcpy(answer.address.data(), "6.6.6.6", 7);
            const auto bytes = answer.Encode();
            // Same address as the port asked but another source port, which is all that marks the
            // answer as foreign.
            plat::SendDatagram(impostor, bytes.data(), bytes.size(), from);
        }
    });
    settings_.tcpPort = FreePort();
    uint32_t ip = 0;
    uint16_t t = 0, c = 0;
    EXPECT_EQ(DdnsQuery(settings_, "127.0.0.1", asked.LocalEndpoint().port, "shop42", &ip, &t, &c),
              RVC_E_DDNS_NETWORK);
    EXPECT_EQ(ip, 0u);
    // Must come before join: with fewer than three requests received, the thread still waits in
    // ReceiveDatagram, and the shutdown makes that call fail and the loop return.
    asked.Shutdown();
    spoof.join();
}

}  // namespace
}  // namespace kvl
