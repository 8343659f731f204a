// Limits that keep one host or one guesser from locking viewers out or taking their streams:
// the login throttle on its own with a stepped clock, then over 127.0.0.x sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ServerTestKit.h"
#include "rec/LoginThrottle.h"

namespace {

using namespace servertest;
namespace hncs = rec::hncs;
using rec::LoginThrottle;

constexpr uint32_t kHostA = 0x0200007F;  // 127.0.0.2 in network order
constexpr uint32_t kHostB = 0x0300007F;

rec::LoginThrottleSettings ThrottleSettings() {
    rec::LoginThrottleSettings settings;
    settings.firstDelayMs = 500;
    settings.maxDelayMs = 2000;
    settings.addressFailuresToLock = 5;
    settings.userFailuresToLock = 8;
    settings.lockMs = 60000;
    settings.forgetMs = 600000;
    return settings;
}

TEST(LoginThrottle, RefusalsGrowSlowerUntilTheAddressIsLockedForAWhile) {
    LoginThrottle throttle(ThrottleSettings());
    uint64_t now = 1000;
    const uint32_t expected[] = {500, 1000, 2000, 2000, 2000};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(throttle.Locked(kHostA, "admin", now)) << i;
        EXPECT_EQ(throttle.RefusalDelayMs(kHostA, now), expected[i]) << i;
        const auto locks = throttle.RecordFailure(kHostA, "admin", true, now);
        EXPECT_EQ(locks.size(), i == 4 ? 1u : 0u) << i;
        now += 100;
    }
    EXPECT_TRUE(throttle.Locked(kHostA, "admin", now));
    EXPECT_TRUE(throttle.Locked(kHostA, "other", now));   // the address, whatever the name
    EXPECT_FALSE(throttle.Locked(kHostB, "admin", now));  // not another address
    // Refusals during the lock do not prolong it; it ends on time, and a success forgives.
    throttle.RecordFailure(kHostA, "admin", true, now + 59000);
    EXPECT_FALSE(throttle.Locked(kHostA, "admin", now + 60000));
    throttle.RecordSuccess(kHostA, "admin", now + 60000);
    EXPECT_EQ(throttle.RefusalDelayMs(kHostA, now + 60000), 500u);
}

TEST(LoginThrottle, OldFailuresAreForgotten) {
    LoginThrottle throttle(ThrottleSettings());
    for (int i = 0; i < 4; ++i) throttle.RecordFailure(kHostA, "admin", true, 1000);
    EXPECT_EQ(throttle.RefusalDelayMs(kHostA, 1000), 2000u);
    EXPECT_EQ(throttle.RefusalDelayMs(kHostA, 1000 + 600000), 500u);
    EXPECT_TRUE(throttle.RecordFailure(kHostA, "admin", true, 1000 + 600000).empty());
}

TEST(LoginThrottle, ANameGuessedFromManyAddressesIsLockedExceptWhereItLoggedInBefore) {
    LoginThrottle throttle(ThrottleSettings());
    const uint32_t home = 0x0100007F;
    throttle.RecordSuccess(home, "admin", 0);
    std::vector<LoginThrottle::LockStarted> locks;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t guesser = 0x0A00000A + (i << 24);  // 10.0.0.10, 10.0.0.11, ...
        locks = throttle.RecordFailure(guesser, "admin", true, 100);
        // Unknown names are not counted per name; only the address counts them.
        throttle.RecordFailure(guesser, "nobody", false, 100);
    }
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].kind, LoginThrottle::LockKind::User);
    EXPECT_EQ(locks[0].user, "admin");
    EXPECT_EQ(locks[0].seconds, 60u);
    EXPECT_TRUE(throttle.Locked(kHostB, "admin", 200));
    EXPECT_FALSE(throttle.Locked(home, "admin", 200));
    EXPECT_FALSE(throttle.Locked(kHostB, "nobody", 200));
}

int32_t LoginResult(const plat::Socket& control, const std::string& user, const std::string& password) {
    const Bytes answer = LoginAnswerFor(control, user, password);
    return answer.size() == hncs::kLoginAnswerSize ? hncs::GetLe32(&answer[12]) : -1;
}

int32_t LoginFrom(ServerFixture& fixture, const std::string& source, const std::string& user,
                  const std::string& password) {
    plat::Socket control = ConnectFrom(source, fixture.ControlPort());
    return LoginResult(control, user, password);
}

std::vector<FakeEngine::LogEvent> LockEvents(FakeEngine& engine) {
    std::vector<FakeEngine::LogEvent> locks;
    for (const auto& event : engine.Events())
        if (event.code == KVL_LOG_NET_LOCKED) locks.push_back(event);
    return locks;
}

// A server whose throttle and pairing window run on a clock the test steps.
struct SteppedServer {
    std::shared_ptr<std::atomic<uint64_t>> now = std::make_shared<std::atomic<uint64_t>>(1000000);
    rec::NetServerSettings Settings() const {
        rec::NetServerSettings settings = QuickSettings();
        settings.clock = [clock = now] { return clock->load(); };
        return settings;
    }
};

TEST(NetAccessLimits, GuessingFromOneAddressIsLockedWhileAnotherLogsIn) {
    SteppedServer clock;
    rec::NetServerSettings settings = clock.Settings();
    settings.throttle.addressFailuresToLock = 3;
    settings.throttle.lockMs = 60000;
    ServerFixture fixture(settings);
    for (const char* guess : {"a", "b", "c"}) EXPECT_EQ(LoginFrom(fixture, "127.0.0.2", "alice", guess), 3);
    // Locked: even the right password is refused, as a disabled account, and the connection closes.
    plat::Socket locked = ConnectFrom("127.0.0.2", fixture.ControlPort());
    EXPECT_EQ(LoginResult(locked, "alice", "secret"), hncs::LOGIN_DISABLED);
    EXPECT_TRUE(ClosedByPeer(locked));
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.2", "mallory", "x"), hncs::LOGIN_DISABLED);
    // Meanwhile a viewer elsewhere logs in as that very user.
    Viewer viewer = LoginViewer(fixture);
    EXPECT_EQ(fixture.server->TransportsConnected(), 1);

    const auto locks = LockEvents(fixture.engine);
    ASSERT_EQ(locks.size(), 1u);
    ASSERT_EQ(locks[0].payload.size(), 52u);
    EXPECT_EQ(hncs::GetLe32(&locks[0].payload[0]), 1);  // an address
    EXPECT_EQ(Bytes(locks[0].payload.begin() + 4, locks[0].payload.begin() + 10), Bytes({'a', 0, 'l', 0, 'i', 0}));
    EXPECT_EQ(Bytes(locks[0].payload.begin() + 44, locks[0].payload.begin() + 48), Bytes({127, 0, 0, 2}));
    EXPECT_EQ(hncs::GetLe32(&locks[0].payload[48]), 60);

    *clock.now += 60000;
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.2", "alice", "secret"), hncs::LOGIN_OK);
}

TEST(NetAccessLimits, ANameGuessedFromManyAddressesStaysOpenWhereItLoggedInBefore) {
    rec::NetServerSettings settings = QuickSettings();
    settings.throttle.userFailuresToLock = 4;
    ServerFixture fixture(settings);
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.1", "alice", "secret"), hncs::LOGIN_OK);
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        EXPECT_EQ(LoginFrom(fixture, source, "alice", "guess"), hncs::LOGIN_BAD_PASSWORD);
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.6", "alice", "secret"), hncs::LOGIN_DISABLED);
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.1", "alice", "secret"), hncs::LOGIN_OK);
    const auto locks = LockEvents(fixture.engine);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(hncs::GetLe32(&locks[0].payload[0]), 2);  // a user name
}

TEST(NetAccessLimits, AHostHoldingEverySlotCannotKeepAViewerOut) {
    rec::NetServerSettings settings = QuickSettings();
    settings.maxPendingPerAddress = 4;
    settings.maxPending = 12;
    ServerFixture fixture(settings);
    // Sixteen connections from one host, each opened again as soon as it is closed.
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        std::vector<plat::Socket> held(hncs::kMaxConnections);
        while (!stop) {
            for (auto& socket : held) {
                if (!socket.Valid() || ClosedByPeer(socket, 1)) socket = ConnectFrom("127.0.0.2", fixture.ControlPort());
            }
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return fixture.server->ConnectionsWaiting() >= 4; }));
    for (int i = 0; i < 10; ++i) {
        Viewer viewer = LoginViewer(fixture);
        Send(viewer.control, hncs::LogoutRequest());
        EXPECT_TRUE(ClosedByPeer(viewer.control));
    }
    EXPECT_LE(fixture.server->ConnectionsWaiting(), 4);
    EXPECT_EQ(fixture.server->SessionsInUse(), 0);  // none of them ever sent a login
    stop = true;
    flood.join();
}

TEST(NetAccessLimits, ANewAddressTakesThePlaceOfTheOldestWaitingConnection) {
    rec::NetServerSettings settings = QuickSettings();
    settings.maxPendingPerAddress = 4;
    settings.maxWaiting = 12;
    ServerFixture fixture(settings);
    std::vector<plat::Socket> held;
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        for (int i = 0; i < 4; ++i) {
            held.push_back(ConnectFrom(source, fixture.ControlPort()));
            ASSERT_TRUE(
                WaitUntil([&] { return fixture.server->ConnectionsWaiting() == static_cast<int>(held.size()); }));
        }
    }
    // A fifth from a host that has four waiting is refused.
    plat::Socket fifth = ConnectFrom("127.0.0.2", fixture.ControlPort());
    EXPECT_TRUE(ClosedByPeer(fifth));
    // A host with none waiting gets in, in the place of the oldest.
    plat::Socket viewer = ConnectFrom("127.0.0.1", fixture.ControlPort());
    EXPECT_TRUE(ClosedByPeer(held.front()));
    EXPECT_EQ(LoginResult(viewer, "alice", "secret"), hncs::LOGIN_OK);
    EXPECT_EQ(LoginResult(held.back(), "alice", "secret"), hncs::LOGIN_OK);  // the others are served
}

TEST(NetAccessLimits, ATransportConnectionPairsOnceAndOnlyRightAfterTheLogin) {
    SteppedServer clock;
    rec::NetServerSettings settings = clock.Settings();
    settings.transportPairWindowMs = rec::NetServerSettings{}.transportPairWindowMs;  // the station's own
    ServerFixture fixture(settings);
    // Two seconds after the login, long after a viewer would have connected (it takes
    // milliseconds), a connection from its address is refused.
    plat::Socket late = Connect(fixture.ControlPort());
    ASSERT_EQ(LoginResult(late, "alice", "secret"), hncs::LOGIN_OK);
    *clock.now += 2000;
    plat::Socket lateTransport = Connect(fixture.TransportPort());
    EXPECT_TRUE(ClosedByPeer(lateTransport));
    EXPECT_EQ(fixture.server->TransportsConnected(), 0);

    // Paired once; a second one is refused and the viewer keeps its stream.
    Viewer viewer = LoginViewer(fixture);
    Send(viewer.control, hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 0));
    ASSERT_EQ(Receive(viewer.control, hncs::kLiveOpenAnswerSize).size(), hncs::kLiveOpenAnswerSize);
    *clock.now += 2000;
    plat::Socket thief = Connect(fixture.TransportPort());
    EXPECT_TRUE(ClosedByPeer(thief));
    const auto picture = CodedPictures(1);
    fixture.server->SendLive(0, rec::LiveStream::Main, picture[0].data(), picture[0].size());
    StreamPacket packet;
    ASSERT_TRUE(ReceivePacket(viewer.transport, packet));
    EXPECT_EQ(packet.kind, hncs::STREAM_LIVE);

    // A transport connection that went away is not replaced by another.
    viewer.transport.Close();
    plat::Socket again = Connect(fixture.TransportPort());
    EXPECT_TRUE(ClosedByPeer(again));
}

// Someone at the viewer's address connecting to the transport port right after the viewer's own
// connection was paired neither gets the stream nor ends the viewer's session.
TEST(NetAccessLimits, ASameAddressConnectionRightAfterPairingIsClosedAndTheViewerWatchesOn) {
    ServerFixture fixture;
    Viewer viewer = LoginViewer(fixture);
    Send(viewer.control, hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 0));
    ASSERT_EQ(Receive(viewer.control, hncs::kLiveOpenAnswerSize).size(), hncs::kLiveOpenAnswerSize);
    for (int i = 0; i < 3; ++i) {
        plat::Socket thief = Connect(fixture.TransportPort());
        EXPECT_TRUE(ClosedByPeer(thief)) << i;
    }
    EXPECT_FALSE(PeerHasClosed(viewer.control));
    EXPECT_EQ(fixture.server->TransportsConnected(), 1);
    const auto picture = CodedPictures(1);
    fixture.server->SendLive(0, rec::LiveStream::Main, picture[0].data(), picture[0].size());
    StreamPacket packet;
    ASSERT_TRUE(ReceivePacket(viewer.transport, packet));
    EXPECT_EQ(packet.kind, hncs::STREAM_LIVE);
    EXPECT_EQ(packet.id, 0);
}

// Two viewers behind one address log in one after the other: the first transport connection to
// arrive is the first login's, the next the second's.
TEST(NetAccessLimits, TransportConnectionsPairWithLoginsFromOneAddressInTheirOrder) {
    ServerFixture fixture;
    plat::Socket first = Connect(fixture.ControlPort());
    ASSERT_EQ(LoginResult(first, "alice", "secret"), hncs::LOGIN_OK);
    plat::Socket second = Connect(fixture.ControlPort());
    ASSERT_EQ(LoginResult(second, "alice", "secret"), hncs::LOGIN_OK);
    plat::Socket firstTransport = Connect(fixture.TransportPort());
    ASSERT_TRUE(WaitUntil([&] { return fixture.server->TransportsConnected() == 1; }));
    plat::Socket secondTransport = Connect(fixture.TransportPort());
    ASSERT_TRUE(WaitUntil([&] { return fixture.server->TransportsConnected() == 2; }));
    // Each control connection watches its own channel; each picture reaches its own transport.
    const struct {
        const plat::Socket& control;
        const plat::Socket& transport;
        int channel;
    } viewers[] = {{first, firstTransport, 3}, {second, secondTransport, 5}};
    for (const auto& v : viewers) {
        Send(v.control, hncs::LiveRequest(hncs::CMD_LIVE_OPEN, v.channel));
        ASSERT_EQ(Receive(v.control, hncs::kLiveOpenAnswerSize).size(), hncs::kLiveOpenAnswerSize);
    }
    const auto picture = CodedPictures(1);
    for (const auto& v : viewers) {
        fixture.server->SendLive(v.channel, rec::LiveStream::Main, picture[0].data(), picture[0].size());
        StreamPacket packet;
        ASSERT_TRUE(ReceivePacket(v.transport, packet)) << v.channel;
        EXPECT_EQ(packet.id, v.channel);
    }
}

// A 9- or 16-cell playback from one viewer takes every worker while nobody else plays back;
// a viewer that comes later gets an even share, each taken playback ending with its end packet.
TEST(NetAccessLimits, OneViewerTakesEveryFreePlaybackAndSharesOnlyWhenOthersAsk) {
    DriveTree drives;
    std::atomic<bool> release{false};
    rec::NetServerSettings settings = QuickSettings();
    settings.paceObserver = [&](int32_t, uint32_t, const std::atomic<bool>& cancel) {
        while (!release && !cancel) std::this_thread::yield();
        return false;
    };
    ServerFixture fixture(settings);
    const SYSTEMTIME start = Time(2009, 3, 14, 9, 10, 0);
    const auto coded = CodedPictures(2);
    WriteRecord('C', 0, start, {{coded[0], start}, {coded[1], start}}, Time(2009, 3, 14, 9, 11, 0));
    auto startPlayback = [&](const Viewer& viewer, int id) {
        Send(viewer.control, hncs::PlaybackStartRequest(0, start, 'C', id));
        const Bytes answer = Receive(viewer.control, hncs::kPlaybackStartAnswerSize);
        return answer.size() == hncs::kPlaybackStartAnswerSize ? hncs::GetLe32(&answer[12]) : -1;
    };
    // The playback ids a viewer's transport reports ended, up to `count` of them.
    auto endsOn = [](const Viewer& viewer, size_t count) {
        std::vector<int32_t> ids;
        StreamPacket packet;
        while (ids.size() < count && ReceivePacket(viewer.transport, packet)) {
            if (packet.kind == hncs::STREAM_PLAYBACK_END) ids.push_back(packet.id);
        }
        return ids;
    };
    Viewer first = LoginViewer(fixture);
    for (int id = 0; id < 8; ++id) ASSERT_EQ(startPlayback(first, id), hncs::PLAYBACK_OK) << id;
    EXPECT_EQ(startPlayback(first, 8), hncs::PLAYBACK_BUSY);
    EXPECT_EQ(fixture.server->PlaybacksBusy(), 8);

    // A second viewer gets half: the first one's newest playbacks end, one for each.
    Viewer second = LoginViewer(fixture);
    for (int id = 0; id < 4; ++id) ASSERT_EQ(startPlayback(second, id), hncs::PLAYBACK_OK) << id;
    EXPECT_EQ(startPlayback(second, 4), hncs::PLAYBACK_BUSY);
    EXPECT_EQ(startPlayback(first, 9), hncs::PLAYBACK_BUSY);
    EXPECT_EQ(endsOn(first, 4), (std::vector<int32_t>{7, 6, 5, 4}));

    // A third: eight shared by three, two each at most taken from those with more.
    Viewer third = LoginViewer(fixture);
    EXPECT_EQ(startPlayback(third, 0), hncs::PLAYBACK_OK);
    EXPECT_EQ(startPlayback(third, 1), hncs::PLAYBACK_OK);
    EXPECT_EQ(startPlayback(third, 2), hncs::PLAYBACK_BUSY);
    EXPECT_EQ(fixture.server->PlaybacksBusy(), 8);

    release = true;
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->PlaybacksBusy() == 0; }));
    // Every playback ends with its end packet, the taken ones as the others.
    EXPECT_EQ(endsOn(first, 4).size(), 4u);
    EXPECT_EQ(endsOn(second, 4).size(), 4u);
    EXPECT_EQ(endsOn(third, 2).size(), 2u);
}

}  // namespace
