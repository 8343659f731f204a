// The service's answers, request by request, over a real station table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "ddnsd/DdnsService.h"
#include "ddnsd/StationTable.h"
#include "plat/Socket.h"

namespace {

using ddnsd::DdnsService;
using rec::BoardIdentityBytes;

// Consecutive bytes from the seed, wrapping past 255: Identity(1) is 1, 2, 3 and so on. Different
// seeds differ in the first byte already, so each seed stands for its own board.
BoardIdentityBytes Identity(uint8_t seed) {
    BoardIdentityBytes identity{};
    for (size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<uint8_t>(seed + i);
    return identity;
}

uint32_t Address(const char* text) {
    uint32_t address = 0;
    plat::ParseIpv4(text, address);
    return address;
}

// Copies at most the field's size and adds no terminator. Shorter text leaves the remaining bytes
// as they were, so callers pass a freshly made field.
template <typename Field>
void Fill(Field& field, const std::string& text) {
    std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
}

// Calls Handle directly, without sockets, so each test chooses the source address and the time.
// The service works on the table by reference, hence its declaration after table_: it is destroyed
// first.
class DdnsServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests running in parallel off each other's files.
        path_ = ::testing::TempDir() + "ddnsd_service_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db";
        std::remove(path_.c_str());
        Reopen();
    }
    void TearDown() override {
        service_.reset();
        table_.Close();
        std::remove(path_.c_str());
    }
    // Serves both as first start and as restart: the old service goes before its table closes, and
    // the new one knows only what the file holds. A failed open leaves service_ null.
    void Reopen() {
        service_.reset();
        table_.Close();
        ASSERT_TRUE(table_.Open(path_));
        ddnsd::ServiceOptions options;
        options.onlineSeconds = 300;
        options.refusedIdentities.insert(Identity(0xF0));
        // Read on every call, so a test moves time by changing now_.
        options.clock = [this] { return now_; };
        service_ = std::make_unique<DdnsService>(table_, options);
    }

    // An empty vector stands for no answer, which the decoding helpers below turn into a default
    // answer instead of crashing.
    template <typename Request>
    std::vector<uint8_t> Send(const Request& request, const char* from = "10.0.0.5") {
        auto bytes = request.Encode();
        auto answer = service_->Handle(bytes.data(), bytes.size(), Address(from));
        return answer ? *answer : std::vector<uint8_t>{};
    }
    rec::HndsLogonAnswer Logon(uint8_t seed, int32_t transport = 9880, int32_t control = 9881) {
        auto answer = Send(rec::HndsLogonRequest{transport, control, Identity(seed)});
        return rec::DecodeLogonAnswer(answer.data(), answer.size()).value_or(rec::HndsLogonAnswer{});
    }
    // Reports ports 9880 and 9881 every time, replacing those of an earlier logon.
    int32_t Register(uint8_t seed, const std::string& name) {
        rec::HndsRegisterRequest request{9880, 9881, {}, Identity(seed)};
        Fill(request.name, name);
        auto answer = Send(request);
        return rec::DecodeRegisterAnswer(answer.data(), answer.size()).value_or(rec::HndsRegisterAnswer{}).result;
    }
    // Asks from an address no station uses, so a found address must come from the table and not
    // from the asker.
    rec::HndsQueryAnswer Query(const std::string& name) {
        rec::HndsQuery query;
        Fill(query.deviceName, name);
        auto answer = Send(query, "10.9.9.9");
        EXPECT_EQ(answer.size(), rec::kHndsQueryAnswerSize);
        return rec::DecodeQueryAnswer(answer.data(), answer.size()).value_or(rec::HndsQueryAnswer{});
    }

    std::string path_;
    int64_t now_ = 1'700'000'000;
    ddnsd::StationTable table_;
    std::unique_ptr<DdnsService> service_;
};

TEST_F(DdnsServiceTest, LogonRegisterLookupAndLogout) {
    auto first = Logon(1);
    EXPECT_EQ(first.result, rec::HNDS_LOGON_NOT_REGISTERED);
    EXPECT_EQ(first.detail, 1400);
    EXPECT_EQ(first.name, rec::HndsName{});

    EXPECT_EQ(Register(1, "cam01"), rec::HNDS_REGISTER_OK);
    // New ports on a known identity: the lookup below must return 7000 and 7001, not the
    // registration's 9880 and 9881.
    auto again = Logon(1, 7000, 7001);
    EXPECT_EQ(again.result, rec::HNDS_LOGON_REGISTERED);
    EXPECT_EQ(std::string(again.name.data(), 5), "cam01");

    // Viewers type host names: the lookup ignores ASCII case.
    auto found = Query("CAM01");
    EXPECT_EQ(found.result, rec::HNDS_QUERY_FOUND);
    EXPECT_STREQ(found.address.data(), "10.0.0.5");
    EXPECT_EQ(found.transportPort, 7000);
    EXPECT_EQ(found.controlPort, 7001);

    auto unknown = Query("nobody");
    EXPECT_EQ(unknown.result, rec::HNDS_QUERY_NOT_FOUND);
    EXPECT_EQ(unknown.transportPort, 0);
    EXPECT_EQ(unknown.address[0], '\0');

    EXPECT_TRUE(Send(rec::HndsLogoutRequest{Identity(1)}).empty());  // no answer to a logout
    EXPECT_EQ(Query("cam01").result, rec::HNDS_QUERY_NOT_FOUND);
    EXPECT_EQ(Logon(1).result, rec::HNDS_LOGON_REGISTERED);  // the name outlives the logout
    EXPECT_EQ(Query("cam01").result, rec::HNDS_QUERY_FOUND);
}

TEST_F(DdnsServiceTest, NamesFollowTheRulesAndBelongToOneBoard) {
    // The last literal is split because a hex escape takes in every hex digit after it, and "a" is
    // one.
    for (const char* bad : {"", "Cam01", "cam.01", "\xe4\xb8\x80" "a"})
        EXPECT_EQ(Register(1, bad), rec::HNDS_REGISTER_FAILED) << bad;
    EXPECT_EQ(Register(1, "0123456789ab"), rec::HNDS_REGISTER_OK);  // all 12 bytes, no terminator
    EXPECT_EQ(Register(1, "\xe4\xb8\xad\xe6\x96\x87"), rec::HNDS_REGISTER_OK);  // renamed

    EXPECT_EQ(Register(2, "\xe4\xb8\xad\xe6\x96\x87"), rec::HNDS_REGISTER_NAME_TAKEN);
    EXPECT_EQ(Register(2, "0123456789ab"), rec::HNDS_REGISTER_OK);  // released by the rename
    EXPECT_EQ(Register(1, "\xe4\xb8\xad\xe6\x96\x87"), rec::HNDS_REGISTER_OK);  // its own name again
    // Board 2 never logged on: registering alone makes a station visible to lookups.
    EXPECT_EQ(Query("0123456789ab").result, rec::HNDS_QUERY_FOUND);
}

TEST_F(DdnsServiceTest, RefusalsStaleStationsAndMalformedRequests) {
    EXPECT_EQ(Logon(0xF0).result, rec::HNDS_LOGON_REFUSED);

    Register(3, "old");
    // One second past the 300 of onlineSeconds. The name stays registered, so a logon alone makes
    // it found again.
    now_ += 301;  // no logon for longer than a station's re-logon interval allows
    EXPECT_EQ(Query("old").result, rec::HNDS_QUERY_NOT_FOUND);
    Logon(3);
    EXPECT_EQ(Query("old").result, rec::HNDS_QUERY_FOUND);

    // A valid request, spoiled first by its length and then, at full length, by one byte. Neither
    // may leave a row for identity 4, as the last check confirms.
    auto bytes = rec::HndsLogonRequest{1, 2, Identity(4)}.Encode();
    EXPECT_FALSE(service_->Handle(bytes.data(), bytes.size() - 1, Address("10.0.0.5")));
    bytes[3] = 'X';
    EXPECT_FALSE(service_->Handle(bytes.data(), bytes.size(), Address("10.0.0.5")));
    auto answer = rec::HndsRegisterAnswer{rec::HNDS_REGISTER_OK}.Encode();  // an answer is no request
    EXPECT_FALSE(service_->Handle(answer.data(), answer.size(), Address("10.0.0.5")));
    EXPECT_FALSE(table_.FindByIdentity(Identity(4)));
}

TEST_F(DdnsServiceTest, TableSurvivesReopening) {
    Logon(5, 6000, 6001);
    EXPECT_EQ(Register(5, "kept"), rec::HNDS_REGISTER_OK);
    // The clock stands still across the restart, so the station still counts as online if its
    // last-seen time was stored too.
    Reopen();
    auto found = Query("kept");
    EXPECT_EQ(found.result, rec::HNDS_QUERY_FOUND);
    EXPECT_EQ(found.controlPort, 9881);  // as the registration last reported
    EXPECT_EQ(Register(6, "kept"), rec::HNDS_REGISTER_NAME_TAKEN);
}

}  // namespace
