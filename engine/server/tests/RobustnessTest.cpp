// Malformed, short, oversized, out-of-range and random requests; stopping and restarting; a port
// held by another program.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "plat/testing/ThreadsCannotStart.h"
#include "ServerTestKit.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"

namespace {

using namespace servertest;
namespace hncs = rec::hncs;

std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) files.insert(entry.path().string());
    return files;
}

// Sends the junk in a receive of its own, then a live open, and returns the answer that follows.
Bytes LiveOpenAnswerAfter(ServerFixture& fixture, const Viewer& viewer, const Bytes& junk) {
    const uint64_t taken = fixture.server->RequestsReceived();
    Send(viewer.control, junk);
    const uint64_t receives = (junk.size() + hncs::kMaxRequest - 1) / hncs::kMaxRequest;
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->RequestsReceived() >= taken + receives; }));
    Send(viewer.control, hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 0));
    return Receive(viewer.control, hncs::kLiveOpenAnswerSize);
}

TEST(NetRobustness, MalformedRequestsAreIgnoredAndTheConnectionKeepsWorking) {
    ServerFixture fixture;
    PtzRecorder ptz;
    ptz.Register(*fixture.server);
    Viewer viewer = LoginViewer(fixture);
    const Bytes cases[] = {
        {'H', 'N'},                                     // shorter than a header
        Bytes(12, 0),                                   // class 0
        [] { Bytes b = hncs::LiveRequest(5, 0); return b; }(),  // media command 5
        [] { Bytes b = hncs::LiveRequest(99, 0); return b; }(),
        [] { Bytes b = hncs::Heartbeat(); hncs::PutLe32(&b[4], 7); return b; }(),  // class above 4
        [] { Bytes b = hncs::Heartbeat(); hncs::PutLe32(&b[4], -1); return b; }(),
        hncs::PtzRequest(99, 1, 0, 0),                  // PTZ for a channel that does not exist
        hncs::PtzRequest(0, 55, 0, 0),                  // PTZ code beyond the table
        hncs::PtzRequest(-1, -1, 0, 0),
        [] { Bytes b = hncs::PlaybackStopRequest(0, {}, 0); b.resize(20); return b; }(),
    };
    for (const Bytes& junk : cases) {
        const Bytes answer = LiveOpenAnswerAfter(fixture, viewer, junk);
        ASSERT_EQ(answer.size(), hncs::kLiveOpenAnswerSize) << junk.size();
        EXPECT_EQ(hncs::GetLe32(&answer[8]), hncs::CMD_LIVE_OPEN);
    }
    EXPECT_TRUE(ptz.Calls().empty());
    // A search cut short before its type reads type 0 and is answered as one that found nothing.
    Bytes shortSearch = hncs::SearchRequest(0, 1, {});
    shortSearch.resize(14);
    Send(viewer.control, shortSearch);
    const Bytes searchAnswer = Receive(viewer.control, hncs::kSearchAnswerSize);
    ASSERT_EQ(searchAnswer.size(), hncs::kSearchAnswerSize);
    EXPECT_EQ(hncs::ParseSearchAnswer(searchAnswer.data()).searchType, 0);
    EXPECT_EQ(hncs::ParseSearchAnswer(searchAnswer.data()).status, hncs::SEARCH_DONE);
    // A short PTZ request reads its missing fields as 0.
    Bytes shortPtz = hncs::PtzRequest(2, 9, 1234, 5678);
    shortPtz.resize(20);
    LiveOpenAnswerAfter(fixture, viewer, shortPtz);
    ASSERT_EQ(ptz.Calls().size(), 1u);
    EXPECT_EQ(ptz.Calls()[0].channel, 2);
    EXPECT_EQ(ptz.Calls()[0].code, 9);
    EXPECT_EQ(ptz.Calls()[0].param1, 0);
    EXPECT_EQ(ptz.Calls()[0].param2, 0);
}

// Requests sent close together reach the server in one receive: a PTZ button's press and
// release, a heartbeat and a live open, and more PTZ codes than one receive holds.
TEST(NetRobustness, RequestsJoinedInOneSendAreEachServed) {
    ServerFixture fixture;
    PtzRecorder ptz;
    ptz.Register(*fixture.server);
    Viewer viewer = LoginViewer(fixture);
    auto joined = [](std::initializer_list<Bytes> parts) {
        Bytes bytes;
        for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
        return bytes;
    };
    Send(viewer.control, joined({hncs::PtzRequest(0, 2, 0, 0), hncs::PtzRequest(0, 3, 0, 0)}));
    ASSERT_TRUE(WaitUntil([&] { return ptz.Calls().size() >= 2; }));
    Send(viewer.control, joined({hncs::Heartbeat(), hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 4)}));
    const Bytes answer = Receive(viewer.control, hncs::kLiveOpenAnswerSize);
    ASSERT_EQ(answer.size(), hncs::kLiveOpenAnswerSize);
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->IsChannelWatched(4); }));
    Bytes many;
    for (int code = 10; code < 16; ++code) many = joined({many, hncs::PtzRequest(1, code, 0, 0)});
    Send(viewer.control, many);  // 168 bytes: the fifth request is cut by the first receive
    ASSERT_TRUE(WaitUntil([&] { return ptz.Calls().size() >= 8; }));
    const auto calls = ptz.Calls();
    ASSERT_EQ(calls.size(), 8u);
    const int codes[] = {2, 3, 10, 11, 12, 13, 14, 15};
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].code, codes[i]) << i;
    EXPECT_EQ(calls[7].channel, 1);
}

TEST(NetRobustness, AnOversizedRequestIsReadAs128ByteRequests) {
    ServerFixture fixture;
    Viewer viewer = LoginViewer(fixture);
    // 300 bytes of zeros: class 0 requests only, so nothing is answered and nothing breaks.
    const Bytes answer = LiveOpenAnswerAfter(fixture, viewer, Bytes(300, 0));
    ASSERT_EQ(answer.size(), hncs::kLiveOpenAnswerSize);
}

// A client that sends its next request as soon as the one that ends its connection was taken,
// without reading the answers: that request is never served, and the close shows at once on the
// client's socket although the refusal lies unread in front of it.
TEST(NetRobustness, ARequestAfterOneThatEndsTheConnectionIsNeverServedAndTheCloseShowsPromptly) {
    ServerFixture fixture;
    PtzRecorder ptz;
    ptz.Register(*fixture.server);
    Bytes junkLogin(80);
    for (size_t i = 0; i < junkLogin.size(); ++i) junkLogin[i] = static_cast<uint8_t>(i * 37 + 11);
    hncs::PutHeader(junkLogin.data(), hncs::CLASS_LOGIN, hncs::CMD_LOGIN);
    const struct {
        const char* what;
        bool loggedIn;
        Bytes ending;
    } cases[] = {
        {"junk login after a login", true, junkLogin},
        {"refused login", false, hncs::LoginRequest("alice", "wrong")},
        {"logout", true, hncs::LogoutRequest()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Viewer viewer;
        if (c.loggedIn) viewer = LoginViewer(fixture);
        else viewer.control = Connect(fixture.ControlPort());
        const uint64_t taken = fixture.server->RequestsReceived();
        const uint64_t ended = fixture.server->ConnectionsEnded();
        Send(viewer.control, c.ending);
        ASSERT_TRUE(WaitUntil([&] { return fixture.server->RequestsReceived() > taken; }));
        // The send may already meet the reset; either way nothing may come of it.
        plat::SendAll(viewer.control, hncs::PtzRequest(1, 2, 3, 4).data(), hncs::kPtzRequestSize);
        EXPECT_TRUE(WaitUntil([&] { return PeerHasClosed(viewer.control); }));
        ASSERT_TRUE(WaitUntil([&] { return fixture.server->ConnectionsEnded() > ended; }));
        EXPECT_EQ(fixture.server->RequestsReceived(), taken + 1);
        EXPECT_EQ(fixture.server->SessionsInUse(), 0);
    }
    EXPECT_TRUE(ptz.Calls().empty());
    Viewer fresh = LoginViewer(fixture);
    EXPECT_EQ(LiveOpenAnswerAfter(fixture, fresh, hncs::Heartbeat()).size(), hncs::kLiveOpenAnswerSize);
}

TEST(NetRobustness, RandomRequestsNeverCrashTheServerOrTouchFilesOutsideTheDrives) {
    DriveTree drives;
    ServerFixture fixture;
    PtzRecorder ptz;
    ptz.Register(*fixture.server);
    const SYSTEMTIME start = Time(2009, 3, 14, 9, 10, 0);
    WriteRecord('C', 0, start, {}, Time(2009, 3, 14, 9, 11, 0));
    const auto before = FilesUnder(drives.Root());

    std::mt19937 random(20090314);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Viewer viewer = LoginViewer(fixture);
    for (int i = 0; i < 1500; ++i) {
        Bytes request(static_cast<size_t>(pick(1, 128)));
        for (auto& byte : request) byte = static_cast<uint8_t>(pick(0, 255));
        size_t whole = hncs::kHeaderSize;  // what the server waits for before it takes the request
        if (request.size() >= 12 && pick(0, 3) > 0) {
            const int32_t messageClass = pick(0, 5), command = pick(0, 7);
            hncs::PutHeader(request.data(), messageClass, command);
            if (messageClass == hncs::CLASS_LOGIN && command == hncs::CMD_LOGIN) whole = hncs::kLoginRequestSize;
            // Plausible channels and drive letters now and then, so the deeper paths run too.
            if (request.size() >= 16 && pick(0, 1)) hncs::PutLe32(&request[12], pick(-2, 20));
            if (request.size() >= 36 && pick(0, 1)) hncs::PutLe32(&request[32], pick(0, 1) ? 'C' : pick(0, 255));
        }
        // Each request in a receive of its own: the next goes once this one was taken, or once
        // the server closed this viewer's connection. A request that ends the connection (a
        // logout or a refused login) is taken a moment before the close, so the next request
        // may meet a connection that is closing; it is never taken, and the close shows on the
        // viewer's own socket, not in the server's count of ended connections.
        const uint64_t taken = fixture.server->RequestsReceived();
        if (!plat::SendAll(viewer.control, request.data(), request.size())) {
            viewer = LoginViewer(fixture);
            continue;
        }
        // Bytes short of a header or of a whole login are the start of a request: the server
        // waits for the rest, which the next request's bytes bring, as a later segment would.
        if (request.size() < whole) continue;
        // Generous: under the thread sanitizer on a loaded machine one pass can take seconds.
        ASSERT_TRUE(WaitUntil([&] {
            return fixture.server->RequestsReceived() > taken || PeerHasClosed(viewer.control);
        }, 60000)) << "request " << i << " of " << request.size() << " bytes";
        if (PeerHasClosed(viewer.control)) viewer = LoginViewer(fixture);
    }
    for (const PtzCall& call : ptz.Calls()) {
        EXPECT_TRUE(call.channel >= 0 && call.channel < 16);
        EXPECT_TRUE(call.code >= 0 && call.code <= hncs::kMaxPtzCode);
    }
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->PlaybacksBusy() == 0; }));
    EXPECT_EQ(FilesUnder(drives.Root()), before);
    // Still serving.
    Viewer fresh = LoginViewer(fixture);
    EXPECT_EQ(LiveOpenAnswerAfter(fixture, fresh, hncs::Heartbeat()).size(), hncs::kLiveOpenAnswerSize);
}

TEST(NetRobustness, StopEndsEveryConnectionAndARestartServesTheSamePorts) {
    DriveTree drives;
    rec::NetServerSettings settings = QuickSettings();
    settings.paceObserver = [](int32_t, uint32_t, const std::atomic<bool>& cancel) {
        while (!cancel) plat::SleepMs(2);  // playbacks held until stopped
        return false;
    };
    ServerFixture fixture(settings);
    const SYSTEMTIME start = Time(2009, 3, 14, 9, 10, 0);
    WriteRecord('C', 0, start, {{CodedPictures(1)[0], start}}, Time(2009, 3, 14, 9, 11, 0));
    const uint16_t control = fixture.ControlPort();
    const uint16_t transport = fixture.TransportPort();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Viewer viewer = LoginViewer(fixture);
        plat::Socket idle = Connect(control);
        Send(viewer.control, hncs::PlaybackStartRequest(0, start, 'C', 1));
        ASSERT_EQ(Receive(viewer.control, hncs::kPlaybackStartAnswerSize).size(), hncs::kPlaybackStartAnswerSize);
        ASSERT_TRUE(WaitUntil([&] { return fixture.server->PlaybacksBusy() == 1; }));

        fixture.server->Stop();
        EXPECT_EQ(fixture.server->SessionsInUse(), 0);
        EXPECT_EQ(fixture.server->PlaybacksBusy(), 0);
        EXPECT_TRUE(ClosedByPeer(viewer.control));
        EXPECT_TRUE(ClosedByPeer(viewer.transport));
        EXPECT_TRUE(ClosedByPeer(idle));
        EXPECT_FALSE(Connect(control).Valid());

        fixture.server->SetPorts(transport, control);
        ASSERT_TRUE(fixture.server->Start());
        ASSERT_TRUE(WaitUntil([&] { return fixture.ControlPort() == control && fixture.TransportPort() == transport; }));
    }
}

using plat::testing::kSanitized;
using plat::testing::ThreadsCannotStart;

TEST(NetRobustness, AStartThatCouldNotCreateItsThreadsLeavesNothingRunningAndCanBeTriedAgain) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve the address space themselves";
    FakeEngine engine;
    rec::NetServer server(engine, QuickSettings());
    server.Users().Add("alice", "secret", 1);
    server.SetPorts(0, 0);
    testing::internal::CaptureStderr();
    bool started;
    {
        ThreadsCannotStart cap;
        ASSERT_TRUE(cap.Capped());
        started = server.Start();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(started);
    EXPECT_FALSE(server.Running());
    EXPECT_NE(said.find("could not start its threads"), std::string::npos) << said;
    const auto events = engine.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, KVL_LOG_NET_PORT);
    EXPECT_EQ(hncs::GetLe32(events[0].payload.data()), KVL_NET_PORT_NOT_STARTED);

    // Tried again once threads can be made, it starts from the beginning and serves.
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(WaitUntil([&] { return server.BoundControlPort() != 0 && server.BoundTransportPort() != 0; }));
    plat::Socket control = Connect(server.BoundControlPort());
    const Bytes answer = LoginAnswerFor(control, "alice", "secret");
    ASSERT_EQ(answer.size(), hncs::kLoginAnswerSize);
    EXPECT_EQ(hncs::GetLe32(&answer[12]), hncs::LOGIN_OK);
    server.Stop();
}

// Another program listening on the control port keeps viewers away while the server keeps
// trying: that is said once, on standard error and as a log event, and once more when the port
// is bound after all.
TEST(NetRobustness, APortHeldByAnotherProgramIsReportedOnceAndAgainWhenBoundAfterAll) {
    plat::Socket holder = plat::ListenTcp(0, 1);
    ASSERT_TRUE(holder.Valid());
    const uint16_t taken = holder.LocalEndpoint().port;
    FakeEngine engine;
    rec::NetServer server(engine, QuickSettings());
    server.Users().Add("alice", "secret", 1);
    server.SetPorts(0, taken);
    auto portEvents = [&] {
        std::vector<std::pair<int32_t, int32_t>> events;
        for (const auto& event : engine.Events()) {
            if (event.code != KVL_LOG_NET_PORT) continue;
            EXPECT_EQ(event.payload.size(), 8u);
            if (event.payload.size() == 8)
                events.emplace_back(hncs::GetLe32(event.payload.data()), hncs::GetLe32(event.payload.data() + 4));
        }
        return events;
    };
    using Events = std::vector<std::pair<int32_t, int32_t>>;

    testing::internal::CaptureStderr();
    server.Start();
    EXPECT_TRUE(WaitUntil([&] { return !portEvents().empty(); }));
    plat::SleepMs(100);  // room for retries, each of which must stay quiet
    EXPECT_EQ(portEvents(), (Events{{KVL_NET_PORT_CANNOT_BIND, taken}}));
    EXPECT_EQ(server.BoundControlPort(), 0);
    EXPECT_NE(server.BoundTransportPort(), 0);

    holder.Close();
    // The port shows as bound a moment before the event saying so is posted.
    EXPECT_TRUE(WaitUntil([&] { return server.BoundControlPort() == taken && portEvents().size() >= 2; }));
    EXPECT_EQ(portEvents(), (Events{{KVL_NET_PORT_CANNOT_BIND, taken}, {KVL_NET_PORT_BOUND, taken}}));
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string port = std::to_string(taken);
    EXPECT_NE(said.find("control port " + port + " for viewers cannot be bound (Address already in use)"),
              std::string::npos) << said;
    EXPECT_NE(said.find("control port " + port + " for viewers is bound after all"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;

    plat::Socket control = Connect(taken);
    const Bytes answer = LoginAnswerFor(control, "alice", "secret");
    ASSERT_EQ(answer.size(), hncs::kLoginAnswerSize);
    EXPECT_EQ(hncs::GetLe32(&answer[12]), hncs::LOGIN_OK);
    server.Stop();
}

}  // namespace
