#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "FakeStation.h"
#include "channels_testkit/CodedPictures.h"
#include "client/DvrConnection.h"
#include "client/NetClient.h"
#include "client/RvcResult.h"
#include "plat/Thread.h"
#include "plat/testing/ThreadsCannotStart.h"
#include "plat/testing/WaitFor.h"
#include "fmt/HncsProtocol.h"

namespace kvl {
namespace {

using testing::FakeStation;
using testing::StationConfig;

const uint32_t kLocal = plat::LoopbackIpv4();

using plat::testing::kWaitLimit;
using plat::testing::WaitFor;

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(client_.Channels().StartThreads()); }
    void TearDown() override { client_.Stop(); }

    std::unique_ptr<FakeStation> Station(StationConfig config = {}) {
        auto station = std::make_unique<FakeStation>(kLocal, std::move(config));
        EXPECT_TRUE(station->Listening());
        return station;
    }
    int Login(FakeStation& station, const char* password = "secret") {
        return client_.Login(kLocal, "admin", password, station.TransportPort(), station.ControlPort());
    }

    CNetClient client_{kNormPal};
};

TEST_F(ConnectionTest, LoginAnswersMapToResults) {
    struct Case {
        int32_t loginResult;
        int32_t palFlag;
        int expected;
        int32_t channelCount = 16;  // of a refusal for now: the seconds to wait
    } cases[] = {{1, 1, RVC_OK},
                 {2, 1, RVC_E_UNKNOWN_USER},
                 {3, 1, RVC_E_BAD_PASSWORD},
                 {4, 1, RVC_E_USER_DISABLED, 0},
                 {4, 1, RVC_E_ADDRESS_LOCKED, 290},  // the address locked for 290 s more
                 {4, 2, RVC_E_LOGIN_HELD, 2},        // the user's checks spaced out
                 {4, 3, RVC_E_LOGIN_HELD, 2},        // no room now
                 {1, 0, RVC_E_NORM_MISMATCH},
                 {7, 1, RVC_OK}};  // any other result counts as accepted
    uint32_t host = 0x7F000010;
    for (const Case& c : cases) {
        StationConfig config;
        config.loginResult = c.loginResult;
        config.palFlag = c.palFlag;
        config.channelCount = c.channelCount;
        const uint32_t address = htonl(++host);  // one address per station: a slot keeps its address
        FakeStation station(address, config);
        ASSERT_TRUE(station.Listening());
        EXPECT_EQ(client_.Login(address, "admin", "pw", station.TransportPort(), station.ControlPort()), c.expected)
            << c.loginResult << "/" << c.palFlag;
        EXPECT_EQ(client_.Find(address) != nullptr, c.expected == RVC_OK) << "a refused login keeps no connection";
        EXPECT_EQ(client_.LastLoginRetrySeconds(), c.loginResult == 4 ? c.channelCount : 0) << c.loginResult;
    }
}

TEST_F(ConnectionTest, LoginRequestCarriesNameAndPasswordAndTheStationGetsBothConnections) {
    auto station = Station();
    ASSERT_EQ(Login(*station), RVC_OK);
    const auto request = station->WaitFor(1, 1);
    ASSERT_EQ(request.bytes.size(), 76u);
    EXPECT_EQ(std::memcmp(request.bytes.data(), "HNCS", 4), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(request.bytes.data() + 12), "admin");
    EXPECT_STREQ(reinterpret_cast<const char*>(request.bytes.data() + 44), "secret");
    station->WaitForTransport();
    CDvrConnection* c = client_.Find(kLocal);
    EXPECT_EQ(c->ChannelCount(), 16);
    EXPECT_EQ(c->Version()[0], 2);
    EXPECT_EQ(c->GetLinkState(), 1);
    EXPECT_EQ(client_.Login(kLocal, "admin", "x", 1, 2), RVC_E_ALREADY_LOGGED_IN);
}

// A login whose stream thread cannot start would bring no picture: it fails, the station is
// logged out of, and a later login finds nothing left of it.
TEST_F(ConnectionTest, ALoginWhoseStreamThreadCannotStartFailsAndIsLoggedOut) {
    auto station = Station();
    {
        plat::testing::ThreadsCannotStart noThreads;
        if (!noThreads.Capped()) GTEST_SKIP() << "the address space cannot be capped in this build";
        EXPECT_EQ(Login(*station), RVC_E_NO_MEMORY);
    }
    EXPECT_EQ(client_.Find(kLocal), nullptr);
    EXPECT_FALSE(station->WaitFor(rec::hncs::CLASS_LOGIN, rec::hncs::CMD_LOGOUT).bytes.empty()) << "no logout came";
    EXPECT_EQ(Login(*station), RVC_OK);
}

TEST_F(ConnectionTest, NothingListeningGivesConnectFailure) {
    uint16_t port;
    {
        auto station = Station();
        port = station->ControlPort();
    }
    EXPECT_EQ(client_.Login(kLocal, "admin", "x", port, port), RVC_E_CONNECT_TIMEOUT);
}

TEST_F(ConnectionTest, LiveOpenDecodesPicturesSplitAnyhowAcrossTheStream) {
    auto station = Station();
    ASSERT_EQ(Login(*station), RVC_OK);
    CDvrConnection* c = client_.Find(kLocal);
    ASSERT_EQ(c->OpenChannel(5, 2), RVC_OK);
    EXPECT_EQ(station->WaitFor(2, 1).Int(12), 5);
    EXPECT_EQ(c->OpenChannel(5, 3), RVC_E_CHANNEL_OPEN);
    EXPECT_EQ(c->OpenChannel(6, 2), RVC_E_CELL_BUSY);
    station->WaitForTransport();

    const auto pictures = testing::CodeScene(kPictureWidth, kPalHeight, 3);
    std::vector<uint8_t> stream;
    // A packet for a channel nobody watches comes first and is dropped.
    const auto other = testing::StreamPacket(7, STREAM_LIVE, pictures[0]);
    stream.insert(stream.end(), other.begin(), other.end());
    for (const auto& p : pictures) {
        const auto packet = testing::StreamPacket(5, STREAM_LIVE, p);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    // Pieces that cut heads and payloads: 5 bytes, then a head's remainder and a bit, then the rest.
    ASSERT_TRUE(station->SendStream({stream.begin(), stream.begin() + 5}));
    plat::SleepMs(20);
    ASSERT_TRUE(station->SendStream({stream.begin() + 5, stream.begin() + 5000}));
    plat::SleepMs(20);
    ASSERT_TRUE(station->SendStream({stream.begin() + 5000, stream.end()}));

    CDecodeChannel* cell = client_.Channels().GetChannel(2);
    ASSERT_TRUE(WaitFor([&] { return cell->GetFrameTime().wSecond == 3; }, kWaitLimit));
    const auto expected = testing::DecodeAll(kPictureWidth, kPalHeight, pictures);
    {
        plat::ScopedLock guard(cell->PictureLock());
        EXPECT_EQ(0, std::memcmp(cell->DisplayPicture(), expected.data(), expected.size()));
    }
    c->CloseChannel(5, 2);
    EXPECT_EQ(station->WaitFor(2, 2).Int(12), 5);
    EXPECT_EQ(cell->Mode(), kModeIdle);
    EXPECT_EQ(c->OpenChannel(5, 3), RVC_OK);
}

// Packets that come close together are read in batches; the last of them, with nothing behind
// it, must not wait for a batch that never fills: every cell shows its stream's last picture.
TEST_F(ConnectionTest, BusyStreamReadInBatchesStillDeliversItsLastPacket) {
    auto station = Station();
    ASSERT_EQ(Login(*station), RVC_OK);
    CDvrConnection* c = client_.Find(kLocal);
    constexpr int kCells = 4;
    for (int cell = 0; cell < kCells; ++cell) {
        ASSERT_EQ(c->OpenChannel(cell, cell), RVC_OK);
        EXPECT_EQ(station->WaitFor(2, 1).Int(12), cell);
    }
    station->WaitForTransport();
    const auto pictures = testing::CodeScene(kPictureWidth, kPalHeight, 3);
    for (const auto& p : pictures) {
        for (int cell = 0; cell < kCells; ++cell) {
            ASSERT_TRUE(station->SendStream(testing::StreamPacket(cell, STREAM_LIVE, p)));
            plat::SleepMs(1);  // apart, but closer than a gathering time
        }
    }
    const auto expected = testing::DecodeAll(kPictureWidth, kPalHeight, pictures);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int cell = 0; cell < kCells; ++cell) {
        CDecodeChannel* channel = client_.Channels().GetChannel(cell);
        while (channel->GetFrameTime().wSecond != 3 && std::chrono::steady_clock::now() < deadline)
            plat::SleepMs(2);
        ASSERT_EQ(channel->GetFrameTime().wSecond, 3) << "cell " << cell;
        plat::ScopedLock guard(channel->PictureLock());
        EXPECT_EQ(0, std::memcmp(channel->DisplayPicture(), expected.data(), expected.size())) << "cell " << cell;
    }
}

TEST_F(ConnectionTest, RefusedLiveOpenReleasesTheCell) {
    StationConfig config;
    config.liveAccepted = 0;
    auto station = Station(config);
    ASSERT_EQ(Login(*station), RVC_OK);
    EXPECT_EQ(client_.Find(kLocal)->OpenChannel(1, 4), RVC_E_CHANNEL_REFUSED);
    EXPECT_EQ(client_.Channels().GetChannel(4)->Mode(), kModeIdle);
    EXPECT_FALSE(client_.Find(kLocal)->IsChannelOpen(1));
}

TEST_F(ConnectionTest, RecordSearchesStoreHoursAndAtMostTwoHundredRecords) {
    StationConfig config;
    config.hourFlags[3] = 1;
    config.hourFlags[23] = 5;
    for (int i = 0; i < 250; ++i)
        config.records.push_back({2021, 7, 0, 8, 10, static_cast<uint16_t>(i / 60), static_cast<uint16_t>(i % 60), 0});
    auto station = Station(config);
    ASSERT_EQ(Login(*station), RVC_OK);
    CDvrConnection* c = client_.Find(kLocal);
    const SYSTEMTIME day{2021, 7, 4, 8, 10, 30, 15, 999};
    ASSERT_EQ(c->SearchRecords(3, day, 1), RVC_OK);
    const auto request = station->WaitFor(2, 3);
    ASSERT_EQ(request.bytes.size(), 36u);
    EXPECT_EQ(request.Int(12), 3);
    EXPECT_EQ(request.Int(16), 1);
    EXPECT_EQ(request.U16(20), 2021);
    EXPECT_EQ(request.U16(24), 0);  // day of week
    EXPECT_EQ(request.U16(28), 10);
    EXPECT_EQ(request.U16(34), 0);  // milliseconds
    uint8_t hours[24];
    c->GetRecordHours(hours);
    EXPECT_EQ(hours[3], 1);
    EXPECT_EQ(hours[23], 5);
    EXPECT_EQ(hours[4], 0);

    ASSERT_EQ(c->SearchRecords(3, day, 2), RVC_OK);
    EXPECT_EQ(c->RecordCount(), MAX_SEARCH_RESULTS);
    char text[32];
    ASSERT_EQ(c->FormatRecordItem(61, text, sizeof text), RVC_OK);
    EXPECT_STREQ(text, "D:\\ 10:01:01");
    SYSTEMTIME record{};
    ASSERT_EQ(c->GetRecordTime(61, &record), RVC_OK);
    EXPECT_EQ(record.wDayOfWeek, 'D');
    EXPECT_EQ(c->FormatRecordItem(200, text, sizeof text), RVC_E_BAD_RECORD_INDEX);
    // The search after it starts from nothing.
    station->Config().records.resize(3);
    ASSERT_EQ(c->SearchRecords(3, day, 2), RVC_OK);
    EXPECT_EQ(c->RecordCount(), 3);
}

TEST_F(ConnectionTest, PlaybackStartStopAndEndOfPlayback) {
    auto station = Station();
    ASSERT_EQ(Login(*station), RVC_OK);
    CDvrConnection* c = client_.Find(kLocal);
    station->WaitForTransport();
    const SYSTEMTIME record{2021, 7, 'E', 8, 10, 5, 0, 0};
    ASSERT_EQ(c->StartPlayback(2, record, 6), RVC_OK);
    const auto start = station->WaitFor(2, 4);
    ASSERT_EQ(start.bytes.size(), 40u);
    EXPECT_EQ(start.Int(12), 2);
    EXPECT_EQ(start.U16(16), 2021);
    EXPECT_EQ(start.U16(20), 0);  // the drive letter travels in its own field
    EXPECT_EQ(start.U16(26), 5);
    EXPECT_EQ(start.Int(32), 'E');
    EXPECT_EQ(start.Int(36), 6);
    EXPECT_EQ(c->StartPlayback(2, record, 7), RVC_E_PLAYBACK_DUPLICATE);

    const auto pictures = testing::CodeScene(kPictureWidth, kPalHeight, 1);
    std::vector<uint8_t> stream;
    for (const auto& packet : {testing::StreamPacket(6, STREAM_PLAYBACK, pictures[0]),
                               testing::StreamPacket(6, STREAM_PLAYBACK, pictures[1]),
                               testing::StreamPacket(9, STREAM_PLAYBACK_END, {}),  // not a cell of ours
                               testing::StreamPacket(6, STREAM_PLAYBACK_END, pictures[1])})
        stream.insert(stream.end(), packet.begin(), packet.end());
    ASSERT_TRUE(station->SendStream(stream));
    CDecodeChannel* cell = client_.Channels().GetChannel(6);
    ASSERT_TRUE(WaitFor([&] { return cell->IsPlaybackEnd() == 1; }, kWaitLimit));
    EXPECT_EQ(cell->GetFrameTime().wSecond, 1);
    EXPECT_EQ(client_.Channels().GetChannel(9)->IsPlaybackEnd(), 0);

    EXPECT_EQ(c->StopPlayback(2, record, 6), RVC_OK);
    const auto stop = station->WaitFor(2, 6);
    ASSERT_EQ(stop.bytes.size(), 36u);
    EXPECT_EQ(stop.Int(32), 6);
    EXPECT_EQ(cell->Mode(), kModeIdle);

    struct Case {
        int32_t answer;
        int expected;
    } cases[] = {{2, RVC_E_PLAYBACK_BUSY}, {3, RVC_E_RECORD_MISSING}};
    for (const Case& k : cases) {
        station->Config().playbackResult = k.answer;
        EXPECT_EQ(c->StartPlayback(2, record, 6), k.expected);
        EXPECT_EQ(cell->Mode(), kModeIdle) << "the cell is released";
    }
}

TEST_F(ConnectionTest, PtzRequestsCarryTheirFourValuesAndStopCodesNeedARecentStation) {
    auto station = Station();
    ASSERT_EQ(Login(*station), RVC_OK);
    CDvrConnection* c = client_.Find(kLocal);
    namespace hncs = rec::hncs;
    c->SendPtz(4, hncs::ptz::kUp.press, 11, -7);
    auto ptz = station->WaitFor(3, 0);
    ASSERT_EQ(ptz.bytes.size(), 28u);
    EXPECT_EQ(ptz.Int(12), 4);
    EXPECT_EQ(ptz.Int(16), hncs::ptz::kUp.press);
    EXPECT_EQ(ptz.Int(20), 11);
    EXPECT_EQ(ptz.Int(24), -7);
    EXPECT_TRUE(c->IsPtzCodeSupported(hncs::ptz::kUp.release));

    c->Logout();
    StationConfig old;
    old.oldLoginAnswer = true;
    auto oldStation = std::make_unique<FakeStation>(htonl(0x7F000002), old);
    ASSERT_EQ(client_.Login(htonl(0x7F000002), "admin", "x", oldStation->TransportPort(), oldStation->ControlPort()),
              RVC_OK);
    CDvrConnection* oldConnection = client_.Find(htonl(0x7F000002));
    for (const hncs::PtzPair& pair : hncs::ptz::kPairs) EXPECT_FALSE(oldConnection->IsPtzCodeSupported(pair.release));
    oldConnection->SendPtz(1, hncs::ptz::kUp.release, 0, 0);  // dropped
    oldConnection->SendPtz(1, hncs::ptz::kAuto.off, 0, 0);
    EXPECT_EQ(oldStation->WaitFor(3, 0).Int(16), hncs::ptz::kAuto.off);
    EXPECT_EQ(oldStation->CountOf(3, 0), 1);
}

TEST_F(ConnectionTest, HeartbeatsReachTheStationWhileLinked) {
    auto station = Station();
    ASSERT_EQ(Login(*station), RVC_OK);
    client_.KeepAliveRound();
    const auto beat = station->WaitFor(4, 0);
    ASSERT_EQ(beat.bytes.size(), 16u);
    EXPECT_EQ(beat.Int(12), 0);
    EXPECT_EQ(client_.Find(kLocal)->FailedHeartbeats(), 0);
}

TEST_F(ConnectionTest, StationDroppingMidPacketIsReportedAndTheLinkComesBack) {
    auto station = Station();
    ASSERT_EQ(Login(*station), RVC_OK);
    const uint16_t controlPort = station->ControlPort(), transportPort = station->TransportPort();
    CDvrConnection* c = client_.Find(kLocal);
    ASSERT_EQ(c->OpenChannel(0, 0), RVC_OK);
    station->WaitForTransport();
    const auto pictures = testing::CodeScene(kPictureWidth, kPalHeight, 0);
    const auto packet = testing::StreamPacket(0, STREAM_LIVE, pictures[0]);
    ASSERT_TRUE(station->SendStream({packet.begin(), packet.begin() + static_cast<long>(packet.size() / 2)}));
    station.reset();  // gone in the middle of the packet

    // Heartbeats fail once the peer's reset came back; the link then reads as lost.
    ASSERT_TRUE(WaitFor([&] {
        if (c->GetLinkState() != 1) return true;
        c->SendHeartbeat();
        return false;
    }, kWaitLimit, std::chrono::milliseconds(5)));
    EXPECT_EQ(c->GetLinkState(), 2);
    EXPECT_NE(c->Reconnect(), RVC_OK);  // nobody there yet
    EXPECT_EQ(c->GetLinkState(), 2);

    auto back = std::make_unique<FakeStation>(kLocal, StationConfig{}, controlPort, transportPort);
    ASSERT_TRUE(back->Listening());
    ASSERT_EQ(c->Reconnect(), RVC_OK);
    EXPECT_EQ(c->GetLinkState(), 1);
    EXPECT_EQ(back->WaitFor(1, 1).bytes.size(), 76u);
    // The cell was reset and stays black; the channel may be opened again.
    EXPECT_EQ(client_.Channels().GetChannel(0)->Mode(), kModeIdle);
    EXPECT_FALSE(c->IsChannelOpen(0));
    EXPECT_EQ(c->OpenChannel(0, 0), RVC_OK);
}

TEST_F(ConnectionTest, StreamOutOfStepIsDroppedAndTheNextPacketsStillArrive) {
    auto station = Station();
    ASSERT_EQ(Login(*station), RVC_OK);
    CDvrConnection* c = client_.Find(kLocal);
    ASSERT_EQ(c->OpenChannel(1, 1), RVC_OK);
    station->WaitForTransport();
    // A head announcing more than any packet holds, then one of an unknown kind.
    std::vector<uint8_t> bad(12);
    PutLe32(bad.data(), 1);
    PutLe32(bad.data() + 4, STREAM_LIVE);
    PutLe32(bad.data() + 8, 1 << 30);
    ASSERT_TRUE(station->SendStream(bad));
    plat::SleepMs(30);
    ASSERT_TRUE(station->SendStream(testing::StreamPacket(1, 9, std::vector<uint8_t>(100))));
    plat::SleepMs(30);
    const auto pictures = testing::CodeScene(kPictureWidth, kPalHeight, 0);
    // Whatever arrived together with the bad bytes was dropped with them; later packets get through.
    CDecodeChannel* cell = client_.Channels().GetChannel(1);
    ASSERT_TRUE(WaitFor([&] {
        station->SendStream(testing::StreamPacket(1, STREAM_LIVE, pictures[0]));
        return cell->GetFrameTime().wYear == 2021;
    }, kWaitLimit, std::chrono::milliseconds(10)));
}

}  // namespace
}  // namespace kvl

namespace kvl {
namespace {

// Short link times, so the keep-alive's rounds run back to back instead of once a second.
ConnectionTimeouts QuickLinkTimes() {
    ConnectionTimeouts t;
    t.reconnectReceive = 500;
    t.linkProbeAfter = 300;
    t.linkProbeAnswer = 1000;  // as long as in use: a busy machine answers late, not never
    t.linkLostAfter = 1500;
    return t;
}

// Runs keep-alive rounds until the condition holds, or fails after a generous deadline.
template <typename F>
::testing::AssertionResult RoundsUntil(CNetClient& client, F condition, uint64_t limitMs = 30000) {
    const uint64_t end = plat::MonotonicMs() + limitMs;
    while (!condition()) {
        if (plat::MonotonicMs() > end) return ::testing::AssertionFailure() << "not within " << limitMs << " ms";
        client.KeepAliveRound();
        plat::SleepMs(20);
    }
    return ::testing::AssertionSuccess();
}

uint64_t FileTimeNow() { return plat::SystemTimeToFileTime(plat::GetLocalTime()); }

class LinkWatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(client_.Channels().StartThreads()); }
    void TearDown() override { client_.Stop(); }
    CNetClient client_{kNormPal, QuickLinkTimes()};
};

// A station that stops without closing its sockets sends nothing and answers nothing, while
// heartbeats still go out: the link reads as lost, dated by the last answer, its cells are
// reset, and once the station answers again the viewer is logged in again by itself. A quiet
// station that answers stays linked however long nothing is streamed.
TEST_F(LinkWatchTest, FrozenStationIsLostAndLoggedInAgainOnceItAnswers) {
    auto station = std::make_unique<FakeStation>(kLocal);
    ASSERT_EQ(client_.Login(kLocal, "admin", "secret", station->TransportPort(), station->ControlPort()), RVC_OK);
    CDvrConnection* c = client_.Find(kLocal);
    ASSERT_EQ(c->OpenChannel(0, 0), RVC_OK);

    const uint64_t idleUntil = plat::MonotonicMs() + 4 * QuickLinkTimes().linkLostAfter;
    while (plat::MonotonicMs() < idleUntil) {
        client_.KeepAliveRound();
        ASSERT_EQ(c->GetLinkState(), 1) << "an answering station counted as lost";
        plat::SleepMs(20);
    }
    EXPECT_GE(station->CountOf(2, 1), 3) << "a quiet station was never asked for an answer";
    EXPECT_FALSE(c->LostSince(nullptr));

    const uint64_t frozenAt = FileTimeNow();
    station->Freeze(true);
    ASSERT_TRUE(RoundsUntil(client_, [&] {
        return c->GetLinkState() == 2 && client_.Channels().GetChannel(0)->Mode() == kModeIdle;
    })) << "a frozen station stayed linked";
    SYSTEMTIME since{};
    ASSERT_TRUE(c->LostSince(&since));
    const uint64_t lostAt = plat::SystemTimeToFileTime(since);
    EXPECT_GE(lostAt + 10000000ull, frozenAt) << "lost since long before it froze";
    EXPECT_LE(lostAt, FileTimeNow());
    EXPECT_GE(c->FailedHeartbeats(), kHeartbeatFailLimit) << "not on the lost-link path";

    station->Freeze(false);
    ASSERT_TRUE(RoundsUntil(client_, [&] { return c->GetLinkState() == 1 && c->Linked(); }));
    EXPECT_GE(station->CountOf(1, 1), 2) << "no second login";
    EXPECT_FALSE(c->LostSince(nullptr));
}

// One station hangs while another stays quiet and well: the keep-alive spends seconds on each
// vain login to the hung one, longer than a station may stay unheard, yet the quiet one is not
// taken as lost: its answers that came meanwhile are looked at before it is judged.
TEST_F(LinkWatchTest, AHungStationHoldingUpTheKeepAliveLeavesAQuietOneLinked) {
    ConnectionTimeouts slow = QuickLinkTimes();
    slow.reconnectReceive = 4000;  // each vain login to the hung station holds the keep-alive this long
    CNetClient client(kNormPal, slow);
    ASSERT_TRUE(client.Channels().StartThreads());
    const uint32_t quietAddress = htonl(0x7F000002);  // 127.0.0.2
    auto hung = std::make_unique<FakeStation>(kLocal);
    auto quiet = std::make_unique<FakeStation>(quietAddress);
    ASSERT_TRUE(quiet->Listening());
    ASSERT_EQ(client.Login(kLocal, "admin", "secret", hung->TransportPort(), hung->ControlPort()), RVC_OK);
    ASSERT_EQ(client.Login(quietAddress, "admin", "secret", quiet->TransportPort(), quiet->ControlPort()), RVC_OK);
    CDvrConnection* h = client.Find(kLocal);
    CDvrConnection* q = client.Find(quietAddress);
    hung->Freeze(true);
    ASSERT_TRUE(RoundsUntil(client, [&] { return h->GetLinkState() == 2; }));
    const uint64_t until = plat::MonotonicMs() + 2 * slow.reconnectReceive;
    while (plat::MonotonicMs() < until) {
        client.KeepAliveRound();
        ASSERT_EQ(q->GetLinkState(), 1) << "the quiet station was taken as lost";
        plat::SleepMs(20);
    }
    EXPECT_EQ(quiet->CountOf(1, 1), 1) << "the quiet station was logged in again";
    hung->Freeze(false);
    client.Stop();
}

// A transport the station closed (a station that ended the session, one that was killed) is a
// lost link at the next look, without waiting for heartbeats to fail; the viewer logs in again.
// The login again happens within the keep-alive pass that found the link lost, so the lost state
// is gone before anyone looks: the count of logins again is what tells the viewer its cells of
// the station were reset.
TEST_F(LinkWatchTest, TransportClosedByTheStationIsLostAtOnceAndTheViewerLogsInAgain) {
    auto station = std::make_unique<FakeStation>(kLocal);
    ASSERT_EQ(client_.Login(kLocal, "admin", "secret", station->TransportPort(), station->ControlPort()), RVC_OK);
    CDvrConnection* c = client_.Find(kLocal);
    ASSERT_EQ(c->OpenChannel(0, 0), RVC_OK);
    station->WaitForTransport();
    EXPECT_EQ(c->Reconnects(), 0u);
    station->CloseTransport();
    ASSERT_TRUE(RoundsUntil(client_, [&] { return station->CountOf(1, 1) >= 2; }, 10000))
        << "the closed transport went unnoticed";
    ASSERT_TRUE(RoundsUntil(client_, [&] { return c->GetLinkState() == 1 && c->Linked(); }));
    EXPECT_EQ(c->Reconnects(), 1u);
    EXPECT_FALSE(c->IsChannelOpen(0)) << "the new session streams nothing until the cell is opened again";
    EXPECT_EQ(client_.Channels().GetChannel(0)->Mode(), kModeIdle);
    EXPECT_EQ(c->OpenChannel(0, 0), RVC_OK);
}

}  // namespace
}  // namespace kvl
