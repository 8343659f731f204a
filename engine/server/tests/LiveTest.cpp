// Live pictures over the transport stream: open and close, both stream types, decoding what
// arrives, sixteen viewers at once, viewers that stop reading or leave mid-packet, and a stalled
// viewer getting its stream back.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Recbase.h"
#include "ServerTestKit.h"
#include "decoder/PictureDecoder.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"

namespace {

using namespace servertest;
namespace hncs = rec::hncs;
using rec::LiveStream;

void OpenLive(const Viewer& viewer, int channel) {
    Send(viewer.control, hncs::LiveRequest(hncs::CMD_LIVE_OPEN, channel));
    const Bytes answer = Receive(viewer.control, hncs::kLiveOpenAnswerSize);
    ASSERT_EQ(answer.size(), hncs::kLiveOpenAnswerSize);
    EXPECT_EQ(hncs::GetLe32(&answer[4]), hncs::CLASS_MEDIA);
    EXPECT_EQ(hncs::GetLe32(&answer[8]), hncs::CMD_LIVE_OPEN);
    EXPECT_EQ(hncs::GetLe32(&answer[12]), 1);
}

TEST(NetLive, OpenSendsCodedPicturesThatDecodeAndCloseStopsThem) {
    ServerFixture fixture;
    Viewer viewer = LoginViewer(fixture);
    EXPECT_FALSE(fixture.server->IsWatched(3, LiveStream::Main));
    OpenLive(viewer, 3);
    EXPECT_TRUE(fixture.server->IsWatched(3, LiveStream::Main));
    EXPECT_FALSE(fixture.server->IsWatched(4, LiveStream::Main));

    const auto pictures = CodedPictures(5);
    auto decoder = decoder::PictureDecoder::Create(176, 144);
    for (const Bytes& picture : pictures) {
        fixture.server->SendLive(3, LiveStream::Main, picture.data(), picture.size());
        StreamPacket packet;
        ASSERT_TRUE(ReceivePacket(viewer.transport, packet));
        EXPECT_EQ(packet.id, 3);
        EXPECT_EQ(packet.kind, hncs::STREAM_LIVE);
        EXPECT_EQ(packet.payload, picture);
        int type = 0;
        SYSTEMTIME time{};
        EXPECT_EQ(decoder->Decode(packet.payload.data(), packet.payload.size(), type, time),
                  static_cast<int64_t>(picture.size()));
        EXPECT_EQ(type, &picture == &pictures[0] ? decoder::kPictureTypeIntra : decoder::kPictureTypeInter);
        EXPECT_FALSE(decoder->LastPictureDamaged());
    }

    Send(viewer.control, hncs::LiveRequest(hncs::CMD_LIVE_CLOSE, 3));
    ASSERT_TRUE(WaitUntil([&] { return !fixture.server->IsChannelWatched(3); }));
    fixture.server->SendLive(3, LiveStream::Main, pictures[1].data(), pictures[1].size());
    OpenLive(viewer, 5);
    fixture.server->SendLive(5, LiveStream::Main, pictures[0].data(), pictures[0].size());
    StreamPacket packet;
    ASSERT_TRUE(ReceivePacket(viewer.transport, packet));
    EXPECT_EQ(packet.id, 5);  // nothing of channel 3 came in between
}

TEST(NetLive, OnlyTheChannelsConfiguredStreamIsSent) {
    ServerFixture fixture;
    Viewer viewer = LoginViewer(fixture);
    fixture.server->SetLiveStream(2, LiveStream::Network);
    OpenLive(viewer, 2);
    OpenLive(viewer, 1);
    EXPECT_FALSE(fixture.server->IsWatched(2, LiveStream::Main));
    EXPECT_TRUE(fixture.server->IsWatched(2, LiveStream::Network));
    EXPECT_TRUE(fixture.server->IsWatched(1, LiveStream::Main));
    const auto pictures = CodedPictures(2);
    fixture.server->SendLive(2, LiveStream::Main, pictures[1].data(), pictures[1].size());
    fixture.server->SendLive(2, LiveStream::Network, pictures[0].data(), pictures[0].size());
    StreamPacket packet;
    ASSERT_TRUE(ReceivePacket(viewer.transport, packet));
    EXPECT_EQ(packet.id, 2);
    EXPECT_EQ(packet.payload, pictures[0]);
}

TEST(NetLive, OutOfRangeChannelsAndOversizedPicturesChangeNothing) {
    ServerFixture fixture;
    Viewer viewer = LoginViewer(fixture);
    for (int channel : {40, 16, -1, 31}) OpenLive(viewer, channel);  // answered, never watched
    for (int channel : {40, 16, -1, 31}) EXPECT_FALSE(fixture.server->IsChannelWatched(channel)) << channel;
    OpenLive(viewer, 0);
    const Bytes huge(70000, 0);
    fixture.server->SendLive(0, LiveStream::Main, huge.data(), huge.size());
    const Bytes largest = [] {
        Bytes b(hncs::kStreamMaxPayload, 0);
        return b;
    }();
    fixture.server->SendLive(0, LiveStream::Main, largest.data(), largest.size());
    StreamPacket packet;
    ASSERT_TRUE(ReceivePacket(viewer.transport, packet));
    EXPECT_EQ(packet.length, static_cast<int32_t>(hncs::kStreamMaxPayload));  // the 70,000 bytes never went
}

TEST(NetLive, SixteenViewersOnSixteenChannelsGetTheirOwnPicturesInOrder) {
    ServerFixture fixture;
    std::vector<Viewer> viewers;
    for (int i = 0; i < 16; ++i) {
        viewers.push_back(LoginViewer(fixture));
        OpenLive(viewers.back(), i);
    }
    const auto pictures = CodedPictures(6);
    for (const Bytes& picture : pictures) {
        for (int channel = 0; channel < 16; ++channel) {
            fixture.server->SendLive(channel, LiveStream::Main, picture.data(), picture.size());
        }
    }
    for (int i = 0; i < 16; ++i) {
        for (const Bytes& picture : pictures) {
            StreamPacket packet;
            ASSERT_TRUE(ReceivePacket(viewers[i].transport, packet)) << i;
            EXPECT_EQ(packet.id, i);
            EXPECT_EQ(packet.payload, picture);
        }
    }
    EXPECT_EQ(fixture.server->LivePacketsDropped(), 0u);
}

// Reads packets on a thread of its own and counts them.
struct Reader {
    std::atomic<int> packets{0};
    std::atomic<bool> intact{true};
    std::thread thread;
    explicit Reader(const plat::Socket& transport, int expected) {
        thread = std::thread([this, &transport, expected] {
            for (int i = 0; i < expected; ++i) {
                StreamPacket packet;
                if (!ReceivePacket(transport, packet) || packet.kind != hncs::STREAM_LIVE) {
                    intact = false;
                    return;
                }
                ++packets;
            }
        });
    }
    ~Reader() { thread.join(); }
};

TEST(NetLive, AViewerThatStopsReadingOrLeavesMidPacketNeverStallsOthers) {
    rec::NetServerSettings settings = QuickSettings();
    // Room for two pictures: the one being sent may still count while the next is queued.
    settings.transport.queueBytes = 100 * 1024;
    settings.transport.sendTimeoutMs = 200;
    ServerFixture fixture(settings);
    Viewer stalled = LoginViewer(fixture);
    Viewer leaving = LoginViewer(fixture);
    Viewer reading = LoginViewer(fixture);
    for (Viewer* viewer : {&stalled, &leaving, &reading}) OpenLive(*viewer, 0);

    const Bytes picture(40000, 0x11);
    constexpr int kPictures = 200;  // far more than the stalled viewer's buffers hold
    Reader reader(reading.transport, kPictures);
    // The leaving viewer reads half a packet and goes.
    fixture.server->SendLive(0, LiveStream::Main, picture.data(), picture.size());
    ASSERT_EQ(Receive(leaving.transport, 20000).size(), 20000u);
    leaving.transport.Close();
    leaving.control.Close();
    for (int i = 0; i < kPictures; ++i) {
        if (i > 0) fixture.server->SendLive(0, LiveStream::Main, picture.data(), picture.size());
        // Paced by the reading viewer, so it never falls behind; the stalled one never reads.
        ASSERT_TRUE(WaitUntil([&] { return reader.packets > i || !reader.intact; }));
    }
    EXPECT_TRUE(reader.intact);
    EXPECT_EQ(reader.packets, kPictures);
    // The stalled viewer lost pictures (dropped, or its connection ended) instead of holding us up.
    EXPECT_TRUE(fixture.server->LivePacketsDropped() > 0 || fixture.server->TransportsConnected() < 3);
}

// Sends the same live picture to channel 0 every few milliseconds while it lives.
class LiveFeeder {
public:
    LiveFeeder(rec::NetServer& server, Bytes picture)
        : thread_([this, &server, picture = std::move(picture)] {
              while (feeding_) {
                  server.SendLive(0, LiveStream::Main, picture.data(), picture.size());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~LiveFeeder() {
        feeding_ = false;
        thread_.join();
    }

private:
    std::atomic<bool> feeding_{true};
    std::thread thread_;
};

// A viewer on a congested link stops reading its transport for a while. The engine gives that
// transport up; the session goes with it, so the viewer's reconnect logs in afresh and gets a
// new transport with the stream, instead of a session whose stream never comes back.
TEST(NetLive, AViewerWhoseTransportStalledLosesItsSessionAndLogsInAfreshWithItsStream) {
    rec::NetServerSettings settings = QuickSettings();
    settings.transport.sendTimeoutMs = 200;
    ServerFixture fixture(settings);
    Viewer stalled = LoginViewer(fixture);
    OpenLive(stalled, 0);
    LiveFeeder feeder(*fixture.server, Bytes(40000, 0x11));

    // The viewer reads nothing from its transport, sending only its heartbeats, until the
    // station ends its control connection.
    const Bytes heartbeat = hncs::Heartbeat();
    ASSERT_TRUE(WaitUntil(
        [&] {
            plat::SendOnce(stalled.control, heartbeat.data(), heartbeat.size());  // fails once ended
            plat::SleepMs(20);
            return PeerHasClosed(stalled.control);
        },
        20000));
    // Reading again drains what was sent, then finds the end.
    EXPECT_TRUE(ClosedByPeer(stalled.transport));
    EXPECT_TRUE(WaitUntil([&] { return fixture.server->SessionsInUse() == 0; }));
    // The drop is booked, once, naming the viewer's user and address.
    std::vector<Bytes> drops;
    for (const auto& event : fixture.engine.Events()) {
        if (event.code == KVL_LOG_NET_DROPPED) drops.push_back(event.payload);
    }
    ASSERT_EQ(drops.size(), 1u);
    ASSERT_EQ(drops[0].size(), 48u);
    EXPECT_EQ(hncs::GetLe32(drops[0].data()), 1);
    EXPECT_EQ(drops[0][4], 'a');  // the name's first letter, widened
    EXPECT_EQ(drops[0][44], 127);

    Viewer again = LoginViewer(fixture);
    OpenLive(again, 0);
    StreamPacket packet;
    ASSERT_TRUE(ReceivePacket(again.transport, packet));
    EXPECT_EQ(packet.kind, hncs::STREAM_LIVE);
    EXPECT_EQ(packet.id, 0);
}

// A viewer program that is suspended or hangs sends nothing, not even its heartbeats. The
// station drops it at the idle time and tells the operator, as it tells of a stalled stream:
// one event and one line per session ended, also when its stream stalls at the same moment. A
// connection that never logged in is only closed.
TEST(NetLive, AViewerThatFallsSilentIsDroppedAndToldOnce) {
    struct Case {
        const char* what;
        bool watchingLive;  // its live stream is sent and, like everything else, not read
    } cases[] = {
        {"a silent viewer with no stream", false},
        {"a silent viewer whose stream stalls as well", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec::NetServerSettings settings = QuickSettings();
        settings.idleTimeoutMs = 300;
        settings.transport.sendTimeoutMs = 300;
        ServerFixture fixture(settings);
        testing::internal::CaptureStderr();
        plat::Socket stranger = Connect(fixture.ControlPort());
        Viewer silent = LoginViewer(fixture);
        std::unique_ptr<LiveFeeder> feeder;
        if (c.watchingLive) {
            OpenLive(silent, 0);
            feeder = std::make_unique<LiveFeeder>(*fixture.server, Bytes(40000, 0x11));
        }
        EXPECT_TRUE(WaitUntil([&] { return PeerHasClosed(silent.control); }, 20000));
        EXPECT_TRUE(ClosedByPeer(stranger, 20000));
        EXPECT_TRUE(WaitUntil([&] { return fixture.server->SessionsInUse() == 0; }));
        feeder.reset();
        const std::string said = testing::internal::GetCapturedStderr();

        std::vector<Bytes> drops;
        for (const auto& event : fixture.engine.Events()) {
            if (event.code == KVL_LOG_NET_DROPPED) drops.push_back(event.payload);
        }
        ASSERT_EQ(drops.size(), 1u);
        ASSERT_EQ(drops[0].size(), 48u);
        const int32_t reason = hncs::GetLe32(drops[0].data());
        if (!c.watchingLive) {
            EXPECT_EQ(reason, KVL_NET_DROPPED_SILENT);
        }
        EXPECT_TRUE(reason == KVL_NET_DROPPED_SILENT || reason == KVL_NET_DROPPED_STALLED) << reason;
        EXPECT_EQ(drops[0][4], 'a');  // the name's first letter, widened
        EXPECT_EQ(drops[0][44], 127);

        size_t lines = 0;
        for (size_t at = said.find("network: viewer alice at 127.0.0.1 dropped: "); at != std::string::npos;
             at = said.find("network: viewer alice at 127.0.0.1 dropped: ", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << said;
        if (reason == KVL_NET_DROPPED_SILENT) {
            EXPECT_NE(said.find("dropped: nothing came from it for 1 s (link silent)\n"), std::string::npos) << said;
        }
    }
}

}  // namespace
