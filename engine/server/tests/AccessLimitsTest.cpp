// Limits that keep one host or one guesser from locking viewers out or taking their streams:
// the login throttle on its own with a stepped clock, then over 127.0.0.x sockets.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ServerTestKit.h"
#include "plat/Thread.h"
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
    settings.userFailuresToSlow = 8;
    settings.userFirstGapMs = 250;
    settings.userMaxGapMs = 2000;
    settings.lockMs = 60000;
    settings.forgetMs = 600000;
    settings.trustedFile.clear();
    return settings;
}

constexpr auto kWrong = LoginThrottle::Refusal::WrongPassword;
bool Taken(LoginThrottle::Turn turn) { return turn == LoginThrottle::Turn::Taken; }
constexpr auto kUnknown = LoginThrottle::Refusal::UnknownName;

TEST(LoginThrottle, RefusalsGrowSlowerUntilTheAddressIsLockedForAWhile) {
    LoginThrottle throttle(ThrottleSettings());
    uint64_t now = 1000;
    const uint32_t expected[] = {500, 1000, 2000, 2000, 2000};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(throttle.Locked(kHostA, now)) << i;
        EXPECT_EQ(throttle.RefusalDelayMs(kHostA, now), expected[i]) << i;
        const auto events = throttle.RecordFailure(kHostA, "admin", kWrong, now);
        EXPECT_EQ(events.size(), i == 4 ? 1u : 0u) << i;
        now += 100;
    }
    EXPECT_TRUE(throttle.Locked(kHostA, now));
    EXPECT_FALSE(throttle.Locked(kHostB, now));  // not another address
    // Refusals during the lock do not prolong it; it ends on time, and a success forgives.
    throttle.RecordFailure(kHostA, "admin", kWrong, now + 59000);
    EXPECT_FALSE(throttle.Locked(kHostA, now + 60000));
    throttle.RecordSuccess(kHostA, "admin", now + 60000);
    EXPECT_EQ(throttle.RefusalDelayMs(kHostA, now + 60000), 500u);
}

TEST(LoginThrottle, OldFailuresAreForgotten) {
    LoginThrottle throttle(ThrottleSettings());
    for (int i = 0; i < 4; ++i) throttle.RecordFailure(kHostA, "admin", kWrong, 1000);
    EXPECT_EQ(throttle.RefusalDelayMs(kHostA, 1000), 2000u);
    EXPECT_EQ(throttle.RefusalDelayMs(kHostA, 1000 + 600000), 500u);
    EXPECT_TRUE(throttle.RecordFailure(kHostA, "admin", kWrong, 1000 + 600000).empty());
}

// Only a name of the station's users reaches an event: what a stranger types may be a password.
TEST(LoginThrottle, AnAddressLockNamesTheLastTryOnlyWhenItIsAUser) {
    for (const auto refusal : {kUnknown, kWrong, LoginThrottle::Refusal::Disabled}) {
        LoginThrottle throttle(ThrottleSettings());
        std::vector<LoginThrottle::Event> events;
        for (int i = 0; i < 5; ++i) events = throttle.RecordFailure(kHostA, "Summer2026!pw", refusal, 100);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, LoginThrottle::EventKind::AddressLocked);
        EXPECT_EQ(events[0].user, refusal == kUnknown ? "" : "Summer2026!pw");
    }
}

TEST(LoginThrottle, ANameGuessedFromManyAddressesIsCheckedEverLessOftenButNeverLocked) {
    LoginThrottle throttle(ThrottleSettings());
    std::vector<LoginThrottle::Event> slowed;
    std::vector<uint32_t> gaps;
    for (uint32_t i = 0; i < 13; ++i) {
        const uint32_t guesser = 0x0A00000A + (i << 24);  // 10.0.0.10, 10.0.0.11, ...
        for (const auto& event : throttle.RecordFailure(guesser, "admin", kWrong, 100)) slowed.push_back(event);
        // Unknown names are not counted per name; only the address counts them.
        throttle.RecordFailure(guesser, "nobody", kUnknown, 100);
        gaps.push_back(throttle.CheckGapMs("admin", 100));
        EXPECT_FALSE(throttle.Locked(kHostB, 100));
    }
    EXPECT_EQ(gaps, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 250, 500, 1000, 2000, 2000, 2000}));
    EXPECT_EQ(throttle.CheckGapMs("nobody", 100), 0u);
    ASSERT_EQ(slowed.size(), 1u);  // once, when the checks began to be spaced out
    EXPECT_EQ(slowed[0].kind, LoginThrottle::EventKind::UserSlowed);
    EXPECT_EQ(slowed[0].user, "admin");
    EXPECT_EQ(slowed[0].value, 8u);
    EXPECT_EQ(throttle.CheckGapMs("admin", 100 + 600000), 0u);  // forgotten in time
}

// Logins waiting for a slowed name's check: the one from the address without failures is
// checked first, the guessers' after it one per gap, and a trusted address does not wait.
TEST(LoginThrottle, AFreshAddressGoesBeforeTheGuessersAndATrustedOneDoesNotWait) {
    LoginThrottle throttle(ThrottleSettings());
    std::atomic<uint64_t> now{1000};
    const uint32_t home = 0x0100007F, owner = 0x6400007F;
    throttle.RecordSuccess(home, "admin", now);
    std::vector<uint32_t> guessers;
    for (uint32_t i = 0; i < 8; ++i) {
        guessers.push_back(0x0A00000A + (i << 24));
        throttle.RecordFailure(guessers.back(), "admin", kWrong, now);
    }
    ASSERT_EQ(throttle.CheckGapMs("admin", now), 250u);
    const auto clock = [&] { return now.load(); };
    const auto never = [] { return false; };
    // The name's first spaced check starts the gap.
    ASSERT_TRUE(Taken(throttle.AwaitCheck(guessers[0], "admin", clock, never)));

    std::mutex orderLock;
    std::vector<uint32_t> order;
    std::vector<std::thread> logins;
    auto login = [&](uint32_t address) {
        logins.emplace_back([&, address] {
            if (Taken(throttle.AwaitCheck(address, "admin", clock, never))) {
                std::lock_guard guard(orderLock);
                order.push_back(address);
            }
        });
    };
    for (int i = 1; i < 4; ++i) login(guessers[i]);
    ASSERT_TRUE(WaitUntil([&] { return throttle.WaitingLogins() == 3; }));
    login(owner);
    ASSERT_TRUE(WaitUntil([&] { return throttle.WaitingLogins() == 4; }));
    EXPECT_TRUE(Taken(throttle.AwaitCheck(home, "admin", clock, never)));  // at once, with the clock standing
    plat::SleepMs(100);  // time for a wrong turn to show, not a timing check
    {
        std::lock_guard guard(orderLock);
        EXPECT_TRUE(order.empty());
    }
    for (size_t turns = 1; turns <= 4; ++turns) {
        now += 250;
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard guard(orderLock);
            return order.size() == turns;
        }));
    }
    for (auto& thread : logins) thread.join();
    EXPECT_EQ(order.front(), owner);
}

// A wait given up (the connection ended) leaves the turn to the next login.
TEST(LoginThrottle, AnAbandonedWaitGivesWay) {
    LoginThrottle throttle(ThrottleSettings());
    std::atomic<uint64_t> now{1000};
    for (uint32_t i = 0; i < 8; ++i) throttle.RecordFailure(0x0A00000A + (i << 24), "admin", kWrong, now);
    const auto clock = [&] { return now.load(); };
    ASSERT_TRUE(Taken(throttle.AwaitCheck(kHostA, "admin", clock, [] { return false; })));
    std::atomic<bool> gone{false};
    std::atomic<int> result{-1};
    std::thread abandoned([&] { result = static_cast<int>(throttle.AwaitCheck(kHostB, "admin", clock, [&] { return gone.load(); })); });
    gone = true;
    abandoned.join();
    EXPECT_EQ(result, static_cast<int>(LoginThrottle::Turn::Ended));
    now += 250;
    EXPECT_TRUE(Taken(throttle.AwaitCheck(kHostA, "admin", clock, [] { return false; })));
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
    // The answer says for how long, and why.
    plat::Socket locked = ConnectFrom("127.0.0.2", fixture.ControlPort());
    const Bytes answer = LoginAnswerFor(locked, "alice", "secret");
    ASSERT_EQ(answer.size(), hncs::kLoginAnswerSize);
    const auto fields = hncs::ParseLoginAnswer(answer.data(), answer.size());
    EXPECT_EQ(fields.result, hncs::LOGIN_DISABLED);
    EXPECT_EQ(fields.RetrySeconds(), 60);
    EXPECT_EQ(fields.Hold(), hncs::HOLD_ADDRESS_LOCKED);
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

// Strangers guess alice's password from twelve addresses at once, each locked after five
// tries; a viewer at a fresh address with the right password still gets in, after a bounded
// wait. (Fewer strangers than connection slots: who gets a slot is not what is shown here.)
TEST(NetAccessLimits, TheRightPasswordGetsInWhileStrangersGuessItFromManyAddresses) {
    rec::NetServerSettings settings = QuickSettings();
    settings.throttle.addressFailuresToLock = 5;
    settings.throttle.userFailuresToSlow = 10;
    settings.throttle.userFirstGapMs = 100;
    settings.throttle.userMaxGapMs = 400;
    // How long a login waits for its turn before it is told to come back is shown on a stepped
    // clock below; here a loaded machine must not turn the right password away for it.
    settings.throttle.userTurnWaitMs = 60000;
    ServerFixture fixture(settings);
    std::atomic<bool> stop{false};
    std::atomic<int> refusals{0};
    std::vector<std::thread> strangers;
    for (int host = 10; host < 22; ++host) {
        strangers.emplace_back([&, host] {
            const std::string source = "127.0.0." + std::to_string(host);
            for (int guess = 0; !stop && guess < 1000; ++guess) {
                if (LoginFrom(fixture, source, "alice", "guess" + std::to_string(guess)) > 0) ++refusals;
            }
        });
    }
    auto slowed = [&] {
        for (const auto& event : LockEvents(fixture.engine))
            if (hncs::GetLe32(&event.payload[0]) == 2) return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(slowed, 60000));
    const int before = refusals;
    ASSERT_TRUE(WaitUntil([&] { return refusals > before + 5; }, 60000));  // still guessing, spaced out
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.200", "alice", "secret"), hncs::LOGIN_OK);
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.201", "alice", "guess"), hncs::LOGIN_BAD_PASSWORD);
    stop = true;
    fixture.server->Stop();  // the guesses still waiting for their turn end with it
    for (auto& thread : strangers) thread.join();
}

// Ten wrong passwords for alice from ten addresses, then eight guesses at once from eight fresh
// addresses of the same /24, then the right password: from a fresh /24 it is checked before
// the guesses; from the guessers' own /24 it cannot be told from them, and is answered that the
// name's checks are held off, with the seconds to wait, before the viewer gives up; never
// closed unanswered. The guesses stay one check per gap.
TEST(NetAccessLimits, TheRightPasswordIsCheckedFirstFromACleanNetworkAndAnsweredInTimeFromADirtyOne) {
    const struct {
        const char* what;
        const char* owner;
        bool checkedFirst;
    } cases[] = {
        {"from a fresh /24", "127.0.9.1", true},
        {"from the guessers' /24", "127.0.1.200", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SteppedServer clock;
        rec::NetServerSettings settings = clock.Settings();
        settings.throttle.addressFailuresToLock = 5;
        settings.throttle.userFailuresToSlow = 10;
        settings.throttle.userFirstGapMs = 2000;
        settings.throttle.userMaxGapMs = 2000;
        ServerFixture fixture(settings);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(LoginFrom(fixture, "127.0.1." + std::to_string(10 + i), "alice", "guess"), hncs::LOGIN_BAD_PASSWORD);
        }
        // The first of the eight is checked at once, the others wait for their turns.
        std::vector<plat::Socket> guesses;
        for (int i = 0; i < 8; ++i) {
            guesses.push_back(ConnectFrom("127.0.1." + std::to_string(100 + i), fixture.ControlPort()));
            Send(guesses.back(), hncs::LoginRequest("alice", "guess"));
        }
        ASSERT_TRUE(WaitUntil([&] { return fixture.server->LoginsWaitingTurn() == 7; }));
        plat::Socket owner = ConnectFrom(c.owner, fixture.ControlPort());
        Send(owner, hncs::LoginRequest("alice", "secret"));
        ASSERT_TRUE(WaitUntil([&] { return fixture.server->LoginsWaitingTurn() == 8; }));
        *clock.now += 2000;
        if (!c.checkedFirst) *clock.now += 2000;
        const Bytes answer = Receive(owner, hncs::kLoginAnswerSize);
        ASSERT_EQ(answer.size(), hncs::kLoginAnswerSize);
        const auto fields = hncs::ParseLoginAnswer(answer.data(), answer.size());
        if (c.checkedFirst) {
            EXPECT_EQ(fields.result, hncs::LOGIN_OK);
            EXPECT_EQ(fixture.server->LoginsWaitingTurn(), 7u);  // no guess went before it
        } else {
            EXPECT_EQ(fields.result, hncs::LOGIN_DISABLED);
            EXPECT_EQ(fields.RetrySeconds(), 2);
            EXPECT_EQ(fields.Hold(), hncs::HOLD_USER_BUSY);
            EXPECT_TRUE(ClosedByPeer(owner));
        }
        fixture.server->Stop();
    }
}

// Unknown names and wrong passwords get the same answer, byte for byte, so guessing learns
// nothing of which names exist; the event log still tells them apart, naming only a user.
TEST(NetAccessLimits, UnknownNamesAreAnsweredAsWrongPasswordsAndOnlyTheLogTellsThemApart) {
    rec::NetServerSettings settings = QuickSettings();
    settings.throttle.addressFailuresToLock = 3;
    ServerFixture fixture(settings);
    std::vector<Bytes> answers;
    for (int i = 0; i < 3; ++i) {
        plat::Socket control = ConnectFrom("127.0.0.95", fixture.ControlPort());
        answers.push_back(LoginAnswerFor(control, "Summer2026!pw", "x"));
    }
    for (int i = 0; i < 3; ++i) {
        plat::Socket control = ConnectFrom("127.0.0.96", fixture.ControlPort());
        answers.push_back(LoginAnswerFor(control, "alice", "x"));
    }
    for (const Bytes& answer : answers) {
        ASSERT_EQ(answer.size(), hncs::kLoginAnswerSize);
        EXPECT_EQ(hncs::GetLe32(&answer[12]), hncs::LOGIN_BAD_PASSWORD);
        EXPECT_EQ(answer, answers.front());
    }
    const auto locks = LockEvents(fixture.engine);
    ASSERT_EQ(locks.size(), 2u);
    EXPECT_EQ(Bytes(locks[0].payload.begin() + 4, locks[0].payload.begin() + 44), Bytes(40, 0));
    EXPECT_EQ(Bytes(locks[0].payload.begin() + 44, locks[0].payload.begin() + 48), Bytes({127, 0, 0, 95}));
    EXPECT_EQ(Bytes(locks[1].payload.begin() + 4, locks[1].payload.begin() + 10), Bytes({'a', 0, 'l', 0, 'i', 0}));
}

struct TrustFolder {
    std::string root;
    TrustFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "trusted-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~TrustFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string File() const { return root + "/NetTrusted.txt"; }
};

std::vector<FakeEngine::LogEvent> TrustFileEvents(FakeEngine& engine) {
    std::vector<FakeEngine::LogEvent> events;
    for (const auto& event : engine.Events())
        if (event.code == KVL_LOG_NET_TRUST_FILE) events.push_back(event);
    return events;
}

// An address that logged in is still trusted after a restart: with alice's checks slowed and
// the clock standing, it gets in at once while a stranger's right password waits for its turn.
TEST(NetAccessLimits, AnAddressThatLoggedInIsTrustedAfterARestart) {
    TrustFolder folder;
    SteppedServer clock;
    rec::NetServerSettings settings = clock.Settings();
    settings.throttle.userFailuresToSlow = 3;
    settings.throttle.userFirstGapMs = 1000;
    settings.throttle.trustedFile = folder.File();
    {
        ServerFixture fixture(settings);
        EXPECT_EQ(LoginFrom(fixture, "127.0.0.7", "alice", "secret"), hncs::LOGIN_OK);
    }
    struct stat info {};
    ASSERT_EQ(::stat(folder.File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ServerFixture fixture(settings);
    for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        EXPECT_EQ(LoginFrom(fixture, source, "alice", "guess"), hncs::LOGIN_BAD_PASSWORD);
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.7", "alice", "secret"), hncs::LOGIN_OK);
    // A stranger's login is answered only when the clock has moved on by the gap.
    plat::Socket stranger = ConnectFrom("127.0.0.8", fixture.ControlPort());
    Send(stranger, hncs::LoginRequest("alice", "secret"));
    plat::SleepMs(200);  // time for a premature answer to arrive, not a timing check
    EXPECT_FALSE(PeerHasClosed(stranger));
    uint8_t early = 0;
    EXPECT_EQ(::recv(stranger.Fd(), &early, 1, MSG_DONTWAIT), -1);
    // Meanwhile logins of other names are answered at once.
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.9", "bob", "pw"), hncs::LOGIN_DISABLED);
    *clock.now += 8000;
    const Bytes answer = Receive(stranger, hncs::kLoginAnswerSize);
    ASSERT_EQ(answer.size(), hncs::kLoginAnswerSize);
    EXPECT_EQ(hncs::GetLe32(&answer[12]), hncs::LOGIN_OK);
    EXPECT_TRUE(TrustFileEvents(fixture.engine).empty());
}

TEST(NetAccessLimits, ADamagedOrUnwritableTrustFileIsReportedOnce) {
    TrustFolder folder;
    std::ofstream(folder.File()) << "127.0.0.7 not-hex\n";
    rec::NetServerSettings settings = QuickSettings();
    settings.throttle.trustedFile = folder.File();
    {
        ServerFixture fixture(settings);
        const auto events = TrustFileEvents(fixture.engine);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(hncs::GetLe32(&events[0].payload[0]), KVL_NET_TRUST_FILE_DAMAGED);
        EXPECT_TRUE(std::filesystem::exists(folder.File() + ".damaged"));
        EXPECT_EQ(LoginFrom(fixture, "127.0.0.7", "alice", "secret"), hncs::LOGIN_OK);
        EXPECT_EQ(TrustFileEvents(fixture.engine).size(), 1u);
    }
    settings.throttle.trustedFile = folder.root + "/gone/NetTrusted.txt";
    ServerFixture fixture(settings);
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.7", "alice", "secret"), hncs::LOGIN_OK);
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.8", "alice", "secret"), hncs::LOGIN_OK);
    std::filesystem::create_directory(folder.root + "/gone");
    EXPECT_EQ(LoginFrom(fixture, "127.0.0.9", "alice", "secret"), hncs::LOGIN_OK);
    const auto events = TrustFileEvents(fixture.engine);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(hncs::GetLe32(&events[0].payload[0]), KVL_NET_TRUST_FILE_CANNOT_SAVE);
    EXPECT_EQ(hncs::GetLe32(&events[0].payload[4]), ENOENT);
    EXPECT_EQ(hncs::GetLe32(&events[1].payload[0]), KVL_NET_TRUST_FILE_SAVED);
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

// Someone at a viewer's address connects to the transport port right after the viewer's login,
// before or after the viewer's own connection: one connection more than there are logins there,
// so the pairing is in doubt. The session ends (control and stream), booked once, and the
// viewer's next login gets its stream.
TEST(NetAccessLimits, AnExtraTransportConnectionRightAfterAPairingEndsThatSessionOnce) {
    ServerFixture fixture;
    testing::internal::CaptureStderr();
    const struct {
        const char* address;
        bool thiefFirst;
    } cases[] = {{"127.0.5.10", true}, {"127.0.6.10", false}, {"127.0.7.10", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        plat::Socket control = ConnectFrom(c.address, fixture.ControlPort());
        ASSERT_EQ(LoginResult(control, "alice", "secret"), hncs::LOGIN_OK);
        Send(control, hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 0));
        ASSERT_EQ(Receive(control, hncs::kLiveOpenAnswerSize).size(), hncs::kLiveOpenAnswerSize);
        plat::Socket first = ConnectFrom(c.address, fixture.TransportPort());
        ASSERT_TRUE(WaitUntil([&] { return fixture.server->TransportsConnected() == 1; }));
        plat::Socket second = ConnectFrom(c.address, fixture.TransportPort());
        plat::Socket& thief = c.thiefFirst ? first : second;
        plat::Socket& own = c.thiefFirst ? second : first;
        EXPECT_TRUE(ClosedByPeer(thief));
        EXPECT_TRUE(ClosedByPeer(own));
        EXPECT_TRUE(ClosedByPeer(control));
        ASSERT_TRUE(WaitUntil([&] { return fixture.server->SessionsInUse() == 0; }));
        // A third connection finds nothing to end.
        plat::Socket late = ConnectFrom(c.address, fixture.TransportPort());
        EXPECT_TRUE(ClosedByPeer(late));
    }
    // The viewer's next login from that address watches as before.
    plat::Socket control = ConnectFrom("127.0.5.10", fixture.ControlPort());
    ASSERT_EQ(LoginResult(control, "alice", "secret"), hncs::LOGIN_OK);
    plat::Socket transport = ConnectFrom("127.0.5.10", fixture.TransportPort());
    ASSERT_TRUE(WaitUntil([&] { return fixture.server->TransportsConnected() == 1; }));
    Send(control, hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 0));
    ASSERT_EQ(Receive(control, hncs::kLiveOpenAnswerSize).size(), hncs::kLiveOpenAnswerSize);
    const auto picture = CodedPictures(1);
    fixture.server->SendLive(0, rec::LiveStream::Main, picture[0].data(), picture[0].size());
    StreamPacket packet;
    ASSERT_TRUE(ReceivePacket(transport, packet));
    EXPECT_EQ(packet.kind, hncs::STREAM_LIVE);

    const std::string said = testing::internal::GetCapturedStderr();
    std::vector<Bytes> booked;
    for (const auto& event : fixture.engine.Events())
        if (event.code == KVL_LOG_NET_PAIRING_DOUBTFUL) booked.push_back(event.payload);
    ASSERT_EQ(booked.size(), 3u);
    EXPECT_EQ(Bytes(booked[1].begin() + 4, booked[1].begin() + 10), Bytes({'a', 0, 'l', 0, 'i', 0}));
    EXPECT_EQ(Bytes(booked[1].begin() + 44, booked[1].begin() + 48), Bytes({127, 0, 6, 10}));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 3) << said;
    EXPECT_NE(said.find("viewer alice at 127.0.6.10 logged out"), std::string::npos) << said;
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

namespace {

// The limits a station runs with, as its manual gives them: the other tests set their own.
TEST(NetAccessLimits, TheStationsOwnLimitsAreTheOnesItsManualGives) {
    const rec::NetServerSettings station;
    const rec::LoginThrottleSettings& throttle = station.throttle;
    EXPECT_EQ(throttle.addressFailuresToLock, 5);      // "After five failures from one address"
    EXPECT_EQ(throttle.lockMs, 5u * 60 * 1000);        // "refused for five minutes"
    EXPECT_EQ(throttle.userFailuresToSlow, 10);        // "After ten wrong passwords for one user name"
    EXPECT_EQ(throttle.userMaxGapMs, 2000u);           // "up to two seconds apart"
    EXPECT_EQ(throttle.userTurnWaitMs, 2500u);         // "A login not checked within 2.5 seconds"
    EXPECT_EQ(throttle.trustedFile, "NetTrusted.txt");  // "in `NetTrusted.txt` in its working folder"
    EXPECT_EQ(station.loginRequestTimeoutMs, 3000u);   // "does not come whole within 3 seconds is closed"
    EXPECT_EQ(station.transportPairWindowMs, 1500u);   // "from the same address within 1.5 seconds"
}

}  // namespace
