// The service's sockets: where UDP answers leave from, and the TCP side when it runs out of
// descriptors.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ddnsd/DdnsServer.h"
#include "ddnsd/DdnsService.h"
#include "ddnsd/StationTable.h"
#include "plat/Tcp.h"
#include "plat/Udp.h"

namespace {

constexpr uint32_t kDeadlineMs = 30000;  // a safety net against hangs, not a timing check

uint32_t Address(const char* text) {
    uint32_t address = 0;
    plat::ParseIpv4(text, address);
    return address;
}

class DdnsServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "ddnsd_server_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
        std::remove(path_.c_str());
        ASSERT_TRUE(table_.Open(path_));
        service_ = std::make_unique<ddnsd::DdnsService>(table_);
    }
    void TearDown() override {
        if (server_) server_->Stop();
        server_.reset();
        service_.reset();
        table_.Close();
        std::remove(path_.c_str());
    }
    void Serve(ddnsd::ServerOptions options) {
        options.udpPort = 0;
        options.tcpPort = 0;
        server_ = std::make_unique<ddnsd::DdnsServer>(*service_, options);
        ASSERT_TRUE(server_->Start());
    }
    static rec::HndsBytes<rec::kHndsQuerySize> Query() {
        rec::HndsQuery query;
        std::memcpy(query.deviceName.data(), "nobody", 6);
        return query.Encode();
    }

    std::string path_;
    ddnsd::StationTable table_;
    std::unique_ptr<ddnsd::DdnsService> service_;
    std::unique_ptr<ddnsd::DdnsServer> server_;
};

TEST_F(DdnsServerTest, UdpAnswersLeaveFromTheAddressAsked) {
    ddnsd::ServerOptions options;
    options.tcpEnabled = false;
    options.bindAddress = 0;  // any: the kernel alone would answer every loopback query from 127.0.0.1
    Serve(options);
    for (const char* asked : {"127.0.0.2", "127.0.0.1", "127.1.2.3"}) {
        plat::Socket viewer = plat::OpenUdp(0, Address("127.0.0.1"));
        ASSERT_TRUE(viewer.Valid());
        viewer.SetReceiveTimeout(kDeadlineMs);
        const auto query = Query();
        ASSERT_TRUE(plat::SendDatagram(viewer, query.data(), query.size(), {Address(asked), server_->UdpPort()}));
        uint8_t answer[64];
        plat::Ipv4Endpoint from;
        long size = plat::ReceiveDatagram(viewer, answer, sizeof answer, &from);
        ASSERT_EQ(size, static_cast<long>(rec::kHndsQueryAnswerSize)) << asked;
        EXPECT_EQ(from.address, Address(asked)) << asked;
        EXPECT_EQ(from.port, server_->UdpPort()) << asked;
        EXPECT_EQ(rec::DecodeQueryAnswer(answer, static_cast<size_t>(size))->result, rec::HNDS_QUERY_NOT_FOUND);
    }
}

// With no descriptor left a pending connection stays queued and every accept fails at once; the
// service pauses between tries and serves the connection once descriptors are free again.
TEST_F(DdnsServerTest, AcceptFailuresBackOffAndServingResumes) {
    ddnsd::ServerOptions options;
    options.udpEnabled = false;
    options.bindAddress = Address("127.0.0.1");
    Serve(options);

    plat::Socket client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(client.Valid());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Every descriptor below the lowest free one is in use, so that one becomes the limit.
    const int lowestFree = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit exhausted = saved;
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = Address("127.0.0.1");
    to.sin_port = htons(server_->TcpPort());
    const bool connected = ::connect(client.Fd(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (connected && server_->FailedAccepts() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const uint64_t first = server_->FailedAccepts();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const uint64_t failures = server_->FailedAccepts() - first;
    const auto watched = std::chrono::steady_clock::now() - start;
    setrlimit(RLIMIT_NOFILE, &saved);

    ASSERT_TRUE(connected);
    ASSERT_GT(first, 0u);
    // A loop without pauses fails hundreds of thousands of times a second; one that waits 10 ms,
    // then twice as long each time, fails no more than a dozen times however long it is watched.
    const auto watchedMs = std::chrono::duration_cast<std::chrono::milliseconds>(watched).count();
    EXPECT_LE(failures, 12u + static_cast<uint64_t>(watchedMs / 1000)) << "in " << watchedMs << " ms";

    const auto query = Query();
    ASSERT_EQ(plat::SendOnce(client, query.data(), query.size()), static_cast<long>(query.size()));
    client.SetReceiveTimeout(kDeadlineMs);
    uint8_t answer[rec::kHndsQueryAnswerSize];
    ASSERT_TRUE(plat::ReceiveExact(client, answer, sizeof answer));
    EXPECT_EQ(rec::DecodeQueryAnswer(answer, sizeof answer)->result, rec::HNDS_QUERY_NOT_FOUND);
}

}  // namespace
