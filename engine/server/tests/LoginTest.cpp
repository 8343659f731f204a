// Logins over 127.0.0.1: every answer, the log event, the gating of other requests, the
// connection limit and the login and idle deadlines.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include "ServerTestKit.h"
#include "plat/Thread.h"

namespace {

using namespace servertest;
namespace hncs = rec::hncs;

TEST(NetLogin, AnswersEveryCaseAndClosesRefusedConnections) {
    ServerFixture fixture;
    struct Case {
        const char* user;
        const char* password;
        bool ntsc;
        int32_t result, channelCount, palFlag;
    } cases[] = {
        {"alice", "secret", false, hncs::LOGIN_OK, 16, 1},
        {"alice", "secret", true, hncs::LOGIN_OK, 16, 0},
        {"mallory", "secret", true, hncs::LOGIN_BAD_PASSWORD, 0, 1},  // an unknown name: as a wrong password
        {"alice", "wrong", true, hncs::LOGIN_BAD_PASSWORD, 0, 1},
        {"bob", "pw", true, hncs::LOGIN_DISABLED, 0, 1},
        {"", "", false, hncs::LOGIN_DISABLED, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        fixture.engine.ntsc = c.ntsc;
        plat::Socket control = Connect(fixture.ControlPort());
        const Bytes answer = LoginAnswerFor(control, c.user, c.password);
        ASSERT_EQ(answer.size(), hncs::kLoginAnswerSize);
        EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 4), Bytes({'H', 'N', 'C', 'S'}));
        EXPECT_EQ(hncs::GetLe32(&answer[4]), 1);
        EXPECT_EQ(hncs::GetLe32(&answer[8]), 1);
        EXPECT_EQ(hncs::GetLe32(&answer[12]), c.result);
        EXPECT_EQ(hncs::GetLe32(&answer[16]), c.channelCount);
        EXPECT_EQ(hncs::GetLe32(&answer[20]), c.palFlag);
        EXPECT_EQ(Bytes(answer.begin() + 24, answer.end()), Bytes({2, 6, 1, 0}));
        if (c.result != hncs::LOGIN_OK) {
            EXPECT_TRUE(ClosedByPeer(control));
        }
    }
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->SessionsInUse() == 0; }));
}

TEST(NetLogin, AnAcceptedLoginPostsTheNameAndAddress) {
    ServerFixture fixture;
    plat::Socket control = Connect(fixture.ControlPort());
    ASSERT_EQ(hncs::GetLe32(&LoginAnswerFor(control, "alice", "secret")[12]), hncs::LOGIN_OK);
    plat::Socket refused = Connect(fixture.ControlPort());
    LoginAnswerFor(refused, "alice", "nope");  // refused: no event
    EXPECT_TRUE(ClosedByPeer(refused));
    ASSERT_TRUE(WaitUntil([&] { return !fixture.engine.Events().empty(); }));
    const auto events = fixture.engine.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, KVL_LOG_NET_LOGIN);
    Bytes expected(48, 0);
    expected[0] = 1;
    const char* name = "alice";
    for (int i = 0; i < 5; ++i) expected[4 + 2 * i] = static_cast<uint8_t>(name[i]);
    expected[44] = 127;
    expected[47] = 1;
    EXPECT_EQ(events[0].payload, expected);
}

// A station that hung for a while serves the connections that queued meanwhile; a viewer that
// gave up on one closed it after its login. Such a login is neither answered nor booked as a
// logon: only the viewer's real login again is.
TEST(NetLogin, ALoginWhoseViewerClosedBeforeItWasServedIsNotBooked) {
    ServerFixture fixture;
    for (int gaveUp = 0; gaveUp < 3; ++gaveUp) {
        plat::Socket abandoned = Connect(fixture.ControlPort());
        // Corked, the login and the close leave together, as they reach a station that resumes.
        const int on = 1;
        ASSERT_EQ(setsockopt(abandoned.Fd(), IPPROTO_TCP, TCP_CORK, &on, sizeof on), 0);
        Send(abandoned, hncs::LoginRequest("alice", "secret"));
        abandoned = plat::Socket();
    }
    plat::Socket control = Connect(fixture.ControlPort());
    ASSERT_EQ(hncs::GetLe32(&LoginAnswerFor(control, "alice", "secret")[12]), hncs::LOGIN_OK);
    ASSERT_TRUE(WaitUntil([&] { return !fixture.engine.Events().empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->SessionsInUse() == 1; })) << "the abandoned ones are gone";
    EXPECT_EQ(fixture.engine.Events().size(), 1u) << "one logon: the viewer's real one";
}

TEST(NetLogin, NonAsciiNameBytesAreWidenedWithTheirSign) {
    ServerFixture fixture;
    fixture.server->Users().Add("\xE9t\xE9", "x", 1);
    plat::Socket control = Connect(fixture.ControlPort());
    ASSERT_EQ(hncs::GetLe32(&LoginAnswerFor(control, "\xE9t\xE9", "x")[12]), hncs::LOGIN_OK);
    ASSERT_TRUE(WaitUntil([&] { return !fixture.engine.Events().empty(); }));
    const auto events = fixture.engine.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(Bytes(events[0].payload.begin() + 4, events[0].payload.begin() + 10),
              Bytes({0xE9, 0xFF, 't', 0, 0xE9, 0xFF}));
}

TEST(NetLogin, RequestsBeforeLoginAreIgnored) {
    ServerFixture fixture;
    PtzRecorder ptz;
    ptz.Register(*fixture.server);
    plat::Socket control = Connect(fixture.ControlPort());
    // One request per receive: each goes only once the one before was taken.
    for (const Bytes& request : {hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 0), hncs::PtzRequest(1, 2, 3, 4),
                                 hncs::SearchRequest(0, hncs::SEARCH_HOURS, Time(2009, 3, 14, 0, 0, 0)),
                                 hncs::Heartbeat()}) {
        const uint64_t taken = fixture.server->RequestsReceived();
        Send(control, request);
        ASSERT_TRUE(WaitUntil([&] { return fixture.server->RequestsReceived() > taken; }));
    }
    // The first bytes back are the login answer: nothing before it was answered.
    const Bytes answer = LoginAnswerFor(control, "alice", "secret");
    ASSERT_EQ(answer.size(), hncs::kLoginAnswerSize);
    EXPECT_EQ(hncs::GetLe32(&answer[4]), hncs::CLASS_LOGIN);
    EXPECT_FALSE(fixture.server->IsChannelWatched(0));
    Send(control, hncs::PtzRequest(5, 6, 7, 8));
    Send(control, hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 0));
    ASSERT_EQ(Receive(control, hncs::kLiveOpenAnswerSize).size(), hncs::kLiveOpenAnswerSize);
    const auto calls = ptz.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].channel, 5);
    EXPECT_EQ(calls[0].code, 6);
    EXPECT_EQ(calls[0].param1, 7);
    EXPECT_EQ(calls[0].param2, 8);
}

// A login TCP cut into segments is taken whole; a login that never comes whole, or whose
// fields are no text, is a protocol error: neither is a guess at a password. One counted guess
// locks an address here, so any miscount shows as the lock's answer to the right password.
TEST(NetLogin, ASplitLoginIsWholeAndShortOrGarbledOnesAreNoGuesses) {
    rec::NetServerSettings settings = QuickSettings();
    settings.throttle.addressFailuresToLock = 1;
    settings.loginRequestTimeoutMs = 1000;
    ServerFixture fixture(settings);
    const Bytes login = hncs::LoginRequest("alice", "secret");
    Bytes garbled = hncs::LoginRequest("alice", "secret");
    std::fill(garbled.begin() + hncs::kLoginPasswordOffset, garbled.end(), 'x');  // no NUL
    const struct {
        const char* what;
        std::vector<Bytes> segments;
        int32_t answer;  // 0: closed without an answer
    } cases[] = {
        {"split after 40 bytes", {Bytes(login.begin(), login.begin() + 40), Bytes(login.begin() + 40, login.end())},
         hncs::LOGIN_OK},
        {"split inside the header", {Bytes(login.begin(), login.begin() + 7), Bytes(login.begin() + 7, login.end())},
         hncs::LOGIN_OK},
        {"three segments", {Bytes(login.begin(), login.begin() + 20), Bytes(login.begin() + 20, login.begin() + 60),
                            Bytes(login.begin() + 60, login.end())},
         hncs::LOGIN_OK},
        {"never whole", {Bytes(login.begin(), login.begin() + 40)}, 0},
        {"a password field without its end", {garbled}, hncs::LOGIN_BAD_PASSWORD},
    };
    int host = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = "127.0.0." + std::to_string(host++);
        plat::Socket control = ConnectFrom(source, fixture.ControlPort());
        const int one = 1;
        ::setsockopt(control.Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        for (size_t i = 0; i < c.segments.size(); ++i) {
            if (i > 0) plat::SleepMs(300);  // lets the station read the segment alone, not a timing check
            Send(control, c.segments[i]);
        }
        const Bytes answer = Receive(control, hncs::kLoginAnswerSize);
        if (c.answer == 0) {
            EXPECT_TRUE(answer.empty());
            EXPECT_TRUE(ClosedByPeer(control));
        } else {
            ASSERT_EQ(answer.size(), hncs::kLoginAnswerSize);
            EXPECT_EQ(hncs::GetLe32(&answer[12]), c.answer);
        }
        // The address is not locked: its next login is checked.
        plat::Socket again = ConnectFrom(source, fixture.ControlPort());
        const Bytes next = LoginAnswerFor(again, "alice", "secret");
        ASSERT_EQ(next.size(), hncs::kLoginAnswerSize);
        EXPECT_EQ(hncs::GetLe32(&next[12]), hncs::LOGIN_OK);
    }
    EXPECT_TRUE(fixture.engine.Events().size() >= 1u);
    for (const auto& event : fixture.engine.Events()) EXPECT_NE(event.code, KVL_LOG_NET_LOCKED);
}

TEST(NetLogin, ASecondLoginIsCheckedAgain) {
    ServerFixture fixture;
    plat::Socket control = Connect(fixture.ControlPort());
    ASSERT_EQ(hncs::GetLe32(&LoginAnswerFor(control, "alice", "secret")[12]), hncs::LOGIN_OK);
    ASSERT_EQ(hncs::GetLe32(&LoginAnswerFor(control, "alice", "secret")[12]), hncs::LOGIN_OK);
    ASSERT_EQ(hncs::GetLe32(&LoginAnswerFor(control, "alice", "bad")[12]), hncs::LOGIN_BAD_PASSWORD);
    EXPECT_TRUE(ClosedByPeer(control));
}

TEST(NetLogin, LogoutClosesTheConnection) {
    ServerFixture fixture;
    Viewer viewer = LoginViewer(fixture);
    Send(viewer.control, hncs::LogoutRequest());
    EXPECT_TRUE(ClosedByPeer(viewer.control));
    EXPECT_TRUE(ClosedByPeer(viewer.transport));
}

TEST(NetLogin, TheSeventeenthConnectionIsClosedAtOnce) {
    ServerFixture fixture;
    std::vector<plat::Socket> held;
    for (int i = 0; i < hncs::kMaxConnections; ++i) held.push_back(Connect(fixture.ControlPort()));
    ASSERT_TRUE(WaitUntil([&] { return fixture.server->ConnectionsWaiting() == hncs::kMaxConnections; }));
    plat::Socket extra = Connect(fixture.ControlPort());
    EXPECT_TRUE(ClosedByPeer(extra));
    // The held ones are still served.
    EXPECT_EQ(hncs::GetLe32(&LoginAnswerFor(held[15], "alice", "secret")[12]), hncs::LOGIN_OK);
}

TEST(NetLogin, SilentConnectionsAreDroppedSoTheyCannotLockOthersOut) {
    rec::NetServerSettings settings = QuickSettings();
    settings.loginTimeoutMs = 150;
    settings.idleTimeoutMs = 300;
    ServerFixture fixture(settings);
    std::vector<plat::Socket> silent;
    for (int i = 0; i < hncs::kMaxConnections; ++i) silent.push_back(Connect(fixture.ControlPort()));
    for (auto& socket : silent) EXPECT_TRUE(ClosedByPeer(socket));
    Viewer viewer = LoginViewer(fixture);  // a slot is free again
    EXPECT_TRUE(ClosedByPeer(viewer.control));  // and a logged-in viewer that falls silent goes too
}

TEST(NetLogin, TransportConnectionsPairOnlyWithLoggedInSessions) {
    ServerFixture fixture;
    plat::Socket notLoggedIn = Connect(fixture.ControlPort());
    ASSERT_TRUE(WaitUntil([&] { return fixture.server->ConnectionsWaiting() == 1; }));
    plat::Socket stray = Connect(fixture.TransportPort());
    EXPECT_TRUE(ClosedByPeer(stray));
    EXPECT_EQ(fixture.server->TransportsConnected(), 0);
    Viewer viewer = LoginViewer(fixture);
    EXPECT_EQ(fixture.server->TransportsConnected(), 1);
}

}  // namespace
