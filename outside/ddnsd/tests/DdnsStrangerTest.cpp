// The service against strangers, over real sockets from several loopback source addresses: a
// station's name cannot be repointed by whoever has seen its identity, one address cannot
// register names without bound, and a flood of requests cannot flood the log.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ddnsd/DdnsServer.h"
#include "ddnsd/DdnsService.h"
#include "ddnsd/StationTable.h"
#include "plat/Tcp.h"
#include "plat/Udp.h"

namespace {

constexpr uint32_t kDeadlineMs = 30000;  // a safety net against hangs, not a timing check
const rec::BoardIdentityBytes kStation = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

uint32_t Address(const std::string& text) {
    uint32_t address = 0;
    plat::ParseIpv4(text, address);
    return address;
}

rec::BoardIdentityBytes IdentityNumber(int n) {
    rec::BoardIdentityBytes identity{};
    identity[0] = 0xA0;
    identity[1] = static_cast<uint8_t>(n);
    identity[2] = static_cast<uint8_t>(n >> 8);
    return identity;
}

rec::HndsName NameField(const std::string& text) {
    rec::HndsName name{};
    std::memcpy(name.data(), text.data(), std::min(text.size(), name.size()));
    return name;
}

class DdnsStrangerTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "ddnsd_stranger_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
        std::remove(path_.c_str());
        ASSERT_TRUE(table_.Open(path_));
        ddnsd::ServiceOptions options;
        options.clock = [this] { return now_; };
        options.log = [this](const std::string& line) { lines_.push_back(line); };
        service_ = std::make_unique<ddnsd::DdnsService>(table_, options);
        ddnsd::ServerOptions serving;
        serving.udpPort = 0;
        serving.tcpPort = 0;
        server_ = std::make_unique<ddnsd::DdnsServer>(*service_, serving);
        ASSERT_TRUE(server_->Start());
    }
    void TearDown() override {
        server_->Stop();
        table_.Close();
        std::remove(path_.c_str());
    }

    // One request over UDP from the source address; the answer's bytes (none for a logout).
    template <size_t N>
    std::vector<uint8_t> OverUdp(const std::string& from, const rec::HndsBytes<N>& request, bool answered = true) {
        plat::Socket socket = plat::OpenUdp(0, Address(from));
        EXPECT_TRUE(socket.Valid()) << from;
        socket.SetReceiveTimeout(answered ? kDeadlineMs : 0);
        plat::SendDatagram(socket, request.data(), request.size(), {Address(from), server_->UdpPort()});
        if (!answered) return {};
        std::vector<uint8_t> answer(512);
        const long size = plat::ReceiveDatagram(socket, answer.data(), answer.size());
        answer.resize(size > 0 ? static_cast<size_t>(size) : 0);
        return answer;
    }
    // One request over a TCP connection made from the source address.
    template <size_t N>
    std::vector<uint8_t> OverTcp(const std::string& from, const rec::HndsBytes<N>& request) {
        plat::Socket socket = plat::OpenTcp();
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = Address(from);
        EXPECT_EQ(::bind(socket.Fd(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << from;
        if (!plat::ConnectTcp(socket, {Address("127.0.0.1"), server_->TcpPort()}, kDeadlineMs)) return {};
        socket.SetReceiveTimeout(kDeadlineMs);
        if (!plat::SendAll(socket, request.data(), request.size())) return {};
        std::vector<uint8_t> answer(512);
        const long size = plat::ReceiveOnce(socket, answer.data(), answer.size());
        answer.resize(size > 0 ? static_cast<size_t>(size) : 0);
        return answer;
    }

    int32_t Logon(const std::string& from, const rec::BoardIdentityBytes& identity, int32_t transport = 9880) {
        const auto answer = OverUdp(from, rec::HndsLogonRequest{transport, transport + 1, identity}.Encode());
        const auto decoded = rec::DecodeLogonAnswer(answer.data(), answer.size());
        return decoded ? decoded->result : 0;
    }
    int32_t Register(const std::string& from, const rec::BoardIdentityBytes& identity, const std::string& name,
                     int32_t transport = 9880) {
        const auto answer =
            OverTcp(from, rec::HndsRegisterRequest{transport, transport + 1, NameField(name), identity}.Encode());
        const auto decoded = rec::DecodeRegisterAnswer(answer.data(), answer.size());
        return decoded ? decoded->result : 0;
    }
    void Logout(const std::string& from, const rec::BoardIdentityBytes& identity) {
        OverUdp(from, rec::HndsLogoutRequest{identity}.Encode(), false);
    }
    // A viewer's lookup; a query is answered, so it also shows that the requests before it were handled.
    rec::HndsQueryAnswer Lookup(const std::string& name, const std::string& from = "127.0.0.60") {
        rec::HndsQuery query;
        std::memcpy(query.deviceName.data(), name.data(), name.size());
        const auto answer = OverUdp(from, query.Encode());
        return rec::DecodeQueryAnswer(answer.data(), answer.size()).value_or(rec::HndsQueryAnswer{});
    }
    size_t LinesNaming(const std::string& text) const {
        size_t count = 0;
        for (const auto& line : lines_) count += line.find(text) != std::string::npos;
        return count;
    }

    std::string path_;
    int64_t now_ = 1'700'000'000;
    std::vector<std::string> lines_;
    ddnsd::StationTable table_;
    std::unique_ptr<ddnsd::DdnsService> service_;
    std::unique_ptr<ddnsd::DdnsServer> server_;
};

TEST_F(DdnsStrangerTest, AStrangerWithTheIdentityCannotRepointAnOnlineStation) {
    ASSERT_EQ(Logon("127.0.0.2", kStation), rec::HNDS_LOGON_NOT_REGISTERED);
    ASSERT_EQ(Register("127.0.0.2", kStation, "cam01"), rec::HNDS_REGISTER_OK);

    // Strangers at other addresses replay the identity with their own ports.
    EXPECT_EQ(Logon("127.0.0.3", kStation, 4000), rec::HNDS_LOGON_REFUSED);
    EXPECT_EQ(Register("127.0.0.4", kStation, "cam01", 4000), rec::HNDS_REGISTER_FAILED);
    EXPECT_EQ(Register("127.0.0.4", kStation, "mine", 4000), rec::HNDS_REGISTER_FAILED);
    Logout("127.0.0.5", kStation);
    auto found = Lookup("cam01");
    EXPECT_EQ(found.result, rec::HNDS_QUERY_FOUND) << "a stranger's logout does not take the station offline";
    EXPECT_STREQ(found.address.data(), "127.0.0.2");
    EXPECT_EQ(found.transportPort, 9880);

    // The station itself goes on logging on while it is held for it.
    now_ += 200;
    EXPECT_EQ(Logon("127.0.0.2", kStation), rec::HNDS_LOGON_REGISTERED);
    now_ += 200;
    EXPECT_EQ(Logon("127.0.0.3", kStation, 4000), rec::HNDS_LOGON_REFUSED) << "held from its last logon";
    EXPECT_STREQ(Lookup("cam01").address.data(), "127.0.0.2");
}

TEST_F(DdnsStrangerTest, AStationKeepsItsAddressForItsHoldOnlineOrLoggedOut) {
    ASSERT_EQ(Logon("127.0.0.2", kStation), rec::HNDS_LOGON_NOT_REGISTERED);
    ASSERT_EQ(Register("127.0.0.2", kStation, "cam01"), rec::HNDS_REGISTER_OK);
    now_ += 299;
    EXPECT_EQ(Logon("127.0.0.7", kStation), rec::HNDS_LOGON_REFUSED);
    now_ += 1;  // five minutes without a logon from the old address
    EXPECT_EQ(Logon("127.0.0.7", kStation), rec::HNDS_LOGON_REGISTERED);
    EXPECT_STREQ(Lookup("cam01").address.data(), "127.0.0.7");

    // A station that logged out keeps its name and address: a stranger with its identity cannot
    // log on as it, register or rename it from elsewhere, while the station itself comes back.
    Logout("127.0.0.7", kStation);
    EXPECT_EQ(Lookup("cam01").result, rec::HNDS_QUERY_NOT_FOUND) << "offline for viewers";
    now_ += 60;
    EXPECT_EQ(Logon("127.0.0.8", kStation, 4000), rec::HNDS_LOGON_REFUSED);
    EXPECT_EQ(Register("127.0.0.8", kStation, "mine", 4000), rec::HNDS_REGISTER_FAILED);
    EXPECT_EQ(Lookup("cam01").result, rec::HNDS_QUERY_NOT_FOUND) << "the stranger did not bring it online";
    EXPECT_EQ(Logon("127.0.0.7", kStation), rec::HNDS_LOGON_REGISTERED);
    EXPECT_STREQ(Lookup("cam01").address.data(), "127.0.0.7");

    // Five minutes after the station was last seen (its logout too), a move is let through.
    Logout("127.0.0.7", kStation);
    EXPECT_EQ(Lookup("cam01").result, rec::HNDS_QUERY_NOT_FOUND);
    now_ += 299;
    EXPECT_EQ(Logon("127.0.0.8", kStation), rec::HNDS_LOGON_REFUSED);
    now_ += 1;
    EXPECT_EQ(Logon("127.0.0.8", kStation), rec::HNDS_LOGON_REGISTERED);
    EXPECT_STREQ(Lookup("cam01").address.data(), "127.0.0.8");
}

TEST_F(DdnsStrangerTest, OneAddressRegistersAFewNamesAMinuteAndHoldsABoundedNumber) {
    int registered = 0;
    int identity = 0;
    for (int minute = 0; minute < 5; ++minute) {
        int thisMinute = 0;
        for (int i = 0; i < 20; ++i, ++identity) {
            const bool ok = Register("127.0.0.9", IdentityNumber(identity), "n" + std::to_string(identity)) ==
                            rec::HNDS_REGISTER_OK;
            thisMinute += ok;
        }
        EXPECT_LE(thisMinute, 6) << "minute " << minute;
        registered += thisMinute;
        now_ += 60;
    }
    EXPECT_EQ(registered, 16) << "the names one address may hold";

    // Other addresses are not held back by it, and the flood's own stations may still rename.
    EXPECT_EQ(Register("127.0.0.10", IdentityNumber(1000), "other"), rec::HNDS_REGISTER_OK);
    EXPECT_EQ(Register("127.0.0.9", IdentityNumber(0), "renamed"), rec::HNDS_REGISTER_OK);
    EXPECT_EQ(Lookup("renamed").result, rec::HNDS_QUERY_FOUND);

    // New identities by logon are held to a few a minute as well, so the table stays bounded.
    int logons = 0;
    for (int i = 0; i < 20; ++i) logons += Logon("127.0.0.11", IdentityNumber(2000 + i)) != rec::HNDS_LOGON_REFUSED;
    EXPECT_EQ(logons, 6);
    EXPECT_EQ(Logon("127.0.0.11", IdentityNumber(2000)), rec::HNDS_LOGON_NOT_REGISTERED) << "a known one logs on";
}

TEST_F(DdnsStrangerTest, TheLogHasOneLinePerAddressAndSecondWithItsBytesEscaped) {
    for (int i = 0; i < 50; ++i) Lookup("x", "127.0.0.12"), Logon("127.0.0.12", kStation);
    for (int i = 0; i < 50; ++i) Logon("127.0.0.13", IdentityNumber(i));
    EXPECT_EQ(LinesNaming("from 127.0.0.12"), 1u);
    EXPECT_EQ(LinesNaming("from 127.0.0.13"), 1u);
    now_ += 1;
    Logon("127.0.0.12", kStation);
    EXPECT_EQ(LinesNaming("from 127.0.0.12"), 2u);
    EXPECT_EQ(LinesNaming("more requests not logged"), 1u) << "the next line counts what was held back";

    now_ += 1;
    Logon("127.0.0.14", IdentityNumber(500));
    now_ += 1;
    Register("127.0.0.14", IdentityNumber(500), "\x1b[2J\n\xc2\x9b" "a\xff");
    now_ += 1;
    Register("127.0.0.14", IdentityNumber(500), "\xe4\xb8\xad");
    ASSERT_EQ(LinesNaming("from 127.0.0.14"), 3u);
    EXPECT_EQ(LinesNaming(R"(name="\x1b[2J\x0a\xc2\x9ba\xff")"), 1u);
    EXPECT_EQ(LinesNaming("registered name=\"\xe4\xb8\xad\""), 1u) << "a well-formed UTF-8 name is shown as it is";
    for (const auto& line : lines_) {
        for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << line;
    }
}

}  // namespace
