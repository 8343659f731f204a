// Many addresses holding the control port with connections that never log in, log in a byte at a
// time, or keep wrong logins in progress, each opened again as soon as it closes: a viewer at
// another address still gets in and gets live video.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ServerTestKit.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"

namespace {

using namespace servertest;
namespace hncs = rec::hncs;

constexpr int kFloodAddresses = 24;     // 127.0.0.2 .. 127.0.0.25
constexpr int kSocketsPerAddress = 4;   // 96 sockets in all
constexpr int kFloodThreads = 2;
constexpr int kViewerTries = 10;
constexpr uint32_t kViewerWaitMs = 6000;  // the viewer's own answer time-out
const char* const kViewerAddress = "127.0.0.60";

enum class Hog { Silent, ByteAtATime, WrongLogin };

// Sockets from many addresses, each opened again at once when the server closes it.
class ControlFlood {
public:
    ControlFlood(uint16_t port, Hog hog) : port_(port), hog_(hog) {
        for (int t = 0; t < kFloodThreads; ++t) threads_.emplace_back([this, t] { Hold(t); });
    }
    ~ControlFlood() {
        stop_ = true;
        for (auto& thread : threads_) thread.join();
    }
    uint64_t Connects() const { return connects_; }

private:
    struct Held {
        plat::Socket socket;
        std::string source;
        size_t sent = 0;
        uint64_t lastSendMs = 0;
    };

    void Hold(int part) {
        std::vector<Held> held;
        for (int i = part; i < kFloodAddresses * kSocketsPerAddress; i += kFloodThreads) {
            held.push_back({{}, "127.0.0." + std::to_string(2 + i / kSocketsPerAddress)});
        }
        const Bytes login = hncs::LoginRequest("bob", "guess");
        while (!stop_) {
            for (Held& h : held) {
                if (stop_) return;
                if (!h.socket.Valid() || PeerHasClosed(h.socket)) {
                    h.socket = ConnectFrom(h.source, port_);
                    h.sent = 0;
                    h.lastSendMs = 0;
                    if (!h.socket.Valid()) continue;
                    ++connects_;
                }
                const uint64_t now = plat::MonotonicMs();
                if (hog_ == Hog::WrongLogin && h.sent == 0) {
                    plat::SendAll(h.socket, login.data(), login.size());
                    h.sent = login.size();
                } else if (hog_ == Hog::ByteAtATime && h.sent < login.size() && now - h.lastSendMs >= 100) {
                    plat::SendAll(h.socket, login.data() + h.sent, 1);
                    ++h.sent;
                    h.lastSendMs = now;
                }
            }
            plat::SleepMs(1);
        }
    }

    const uint16_t port_;
    const Hog hog_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> connects_{0};
    std::vector<std::thread> threads_;
};

// Feeds channel 0 with pictures, as a capture thread would.
class LiveFeed {
public:
    explicit LiveFeed(rec::NetServer& server) : server_(server), thread_([this] { Feed(); }) {}
    ~LiveFeed() {
        stop_ = true;
        thread_.join();
    }

private:
    void Feed() {
        const auto pictures = CodedPictures(10);
        for (size_t i = 0; !stop_; i = (i + 1) % pictures.size()) {
            server_.SendLive(0, rec::LiveStream::Main, pictures[i].data(), pictures[i].size());
            plat::SleepMs(20);
        }
    }
    rec::NetServer& server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A viewer's whole way in: login, transport connection, live open, one live picture.
bool ViewerGetsLiveVideo(ServerFixture& fixture) {
    plat::Socket control = ConnectFrom(kViewerAddress, fixture.ControlPort());
    if (!control.Valid()) return false;
    control.SetReceiveTimeout(kViewerWaitMs);
    const Bytes login = hncs::LoginRequest("alice", "secret");
    if (!plat::SendAll(control, login.data(), login.size())) return false;
    const Bytes answer = Receive(control, hncs::kLoginAnswerSize);
    if (answer.size() != hncs::kLoginAnswerSize || hncs::GetLe32(&answer[12]) != hncs::LOGIN_OK) return false;
    plat::Socket transport = ConnectFrom(kViewerAddress, fixture.TransportPort());
    if (!transport.Valid()) return false;
    transport.SetReceiveTimeout(kViewerWaitMs);
    const Bytes open = hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 0);
    if (!plat::SendAll(control, open.data(), open.size())) return false;
    if (Receive(control, hncs::kLiveOpenAnswerSize).size() != hncs::kLiveOpenAnswerSize) return false;
    StreamPacket packet;
    if (!ReceivePacket(transport, packet) || packet.kind != hncs::STREAM_LIVE) return false;
    const Bytes logout = hncs::LogoutRequest();
    plat::SendAll(control, logout.data(), logout.size());
    return ClosedByPeer(control);
}

TEST(NetControlFlood, AViewerElsewhereGetsLiveVideoWhileManyAddressesHogTheControlPort) {
    const struct {
        const char* what;
        Hog hog;
    } cases[] = {
        {"connections that never send", Hog::Silent},
        {"logins sent a byte at a time", Hog::ByteAtATime},
        {"wrong logins kept in progress", Hog::WrongLogin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The station's own limits and login throttle: refused logins are answered late.
        rec::NetServerSettings settings;
        ServerFixture fixture(settings);
        LiveFeed feed(*fixture.server);
        testing::internal::CaptureStderr();
        int watched = 0;
        {
            ControlFlood flood(fixture.ControlPort(), c.hog);
            ASSERT_TRUE(WaitUntil([&] { return flood.Connects() >= 2u * kFloodAddresses * kSocketsPerAddress; }, 60000));
            for (int i = 0; i < kViewerTries; ++i) watched += ViewerGetsLiveVideo(fixture) ? 1 : 0;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_GE(watched * 2, kViewerTries) << watched << " of " << kViewerTries;
        // The flood is said once, not once per connection turned away.
        size_t floods = 0;
        for (const auto& event : fixture.engine.Events()) {
            if (event.code == KVL_LOG_NET_PORT && event.payload.size() == 8 &&
                hncs::GetLe32(event.payload.data()) == KVL_NET_PORT_FLOODED)
                ++floods;
        }
        EXPECT_EQ(floods, 1u);
        size_t lines = 0;
        for (size_t at = said.find("is flooded"); at != std::string::npos; at = said.find("is flooded", at + 1)) ++lines;
        EXPECT_EQ(lines, floods) << said;
    }
}

}  // namespace
