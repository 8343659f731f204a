// The viewer's own client library against the server, over a relay on its transport connection
// that can hold the stream up the way a congested link does.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ServerTestKit.h"
#include "client/DvrConnection.h"
#include "client/NetClient.h"
#include "client/RvcResult.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"

namespace {

using namespace servertest;
using rec::LiveStream;

// Accepts transport connections and relays each to the server's transport port. The first one
// can be held: the relay then stops reading from the server, as a stalled link would.
class TransportRelay {
public:
    explicit TransportRelay(uint16_t serverPort) : serverPort_(serverPort), listener_(plat::ListenTcp(0, 4)) {
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~TransportRelay() {
        stopping_ = true;
        listener_.Shutdown();
        acceptor_.join();
        {
            std::lock_guard guard(lock_);
            for (auto& link : links_) {
                link->upstream.Shutdown();
                link->downstream.Shutdown();
            }
        }
        for (auto& link : links_) link->thread.join();
    }
    uint16_t Port() const { return listener_.LocalEndpoint().port; }
    void HoldFirst(bool hold) { holdFirst_ = hold; }
    int Connections() {
        std::lock_guard guard(lock_);
        return static_cast<int>(links_.size());
    }
    // Bytes relayed to the viewer on connection n (from 0).
    uint64_t Relayed(int n) {
        std::lock_guard guard(lock_);
        return n < static_cast<int>(links_.size()) ? links_[n]->relayed.load() : 0;
    }

private:
    struct Link {
        plat::Socket downstream, upstream;
        std::atomic<uint64_t> relayed{0};
        std::thread thread;
    };

    void AcceptLoop() {
        while (!stopping_) {
            plat::Socket viewer = plat::AcceptTcp(listener_);
            if (!viewer.Valid()) continue;
            // A small receive window, so that holding the stream soon fills it.
            plat::Socket server = plat::OpenTcp();
            const int window = 4096;
            ::setsockopt(server.Fd(), SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
            if (!plat::ConnectTcp(server, {plat::LoopbackIpv4(), serverPort_}, 3000)) continue;
            std::lock_guard guard(lock_);
            auto link = std::make_unique<Link>();
            link->downstream = std::move(viewer);
            link->upstream = std::move(server);
            link->upstream.SetReceiveTimeout(100);
            const bool first = links_.empty();
            link->thread = std::thread([this, raw = link.get(), first] { Relay(*raw, first); });
            links_.push_back(std::move(link));
        }
    }

    void Relay(Link& link, bool first) {
        std::vector<uint8_t> buffer(16384);
        while (!stopping_) {
            if (first && holdFirst_) {
                plat::SleepMs(10);
                continue;
            }
            const long got = plat::ReceiveOnce(link.upstream, buffer.data(), buffer.size());
            if (got == 0) break;
            if (got < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
                break;
            }
            if (!plat::SendAll(link.downstream, buffer.data(), static_cast<size_t>(got))) break;
            link.relayed += static_cast<uint64_t>(got);
        }
        link.downstream.Shutdown();
    }

    const uint16_t serverPort_;
    plat::Socket listener_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> holdFirst_{false};
    std::mutex lock_;
    std::vector<std::unique_ptr<Link>> links_;
    std::thread acceptor_;
};

// The viewer's keep-alive sends heartbeats and reconnects after its heartbeats keep failing;
// here its rounds run back to back instead of once a second.
TEST(NetViewerClient, AViewerWhoseLinkStalledReconnectsByItselfAndGetsTheStreamAgain) {
    rec::NetServerSettings settings = QuickSettings();
    settings.transport.sendTimeoutMs = 200;
    ServerFixture fixture(settings);
    TransportRelay relay(fixture.TransportPort());
    kvl::CNetClient client(kvl::kNormPal);
    ASSERT_TRUE(client.Channels().StartThreads());
    const uint32_t station = plat::LoopbackIpv4();
    ASSERT_EQ(client.Login(station, "alice", "secret", relay.Port(), fixture.ControlPort()), RVC_OK);
    kvl::CDvrConnection* connection = client.Find(station);
    ASSERT_NE(connection, nullptr);
    ASSERT_EQ(connection->OpenChannel(0, 0), RVC_OK);

    struct Feeder {
        rec::NetServer& server;
        std::atomic<bool> feeding{true};
        std::thread thread{[this] {
            const auto pictures = CodedPictures(25);
            for (size_t i = 0; feeding; i = (i + 1) % pictures.size()) {
                server.SendLive(0, LiveStream::Main, pictures[i].data(), pictures[i].size());
                plat::SleepMs(5);
            }
        }};
        ~Feeder() {
            feeding = false;
            thread.join();
        }
    } feeder{*fixture.server};
    ASSERT_TRUE(WaitUntil([&] { return relay.Relayed(0) > 0; }));

    // The link stalls for good. The viewer notices the ended session by its failing heartbeats
    // and logs in again, over a new transport connection.
    relay.HoldFirst(true);
    ASSERT_TRUE(WaitUntil(
        [&] {
            client.KeepAliveRound();
            plat::SleepMs(20);
            return relay.Connections() == 2 && connection->Linked();
        },
        30000));
    // Its cells were cleared by the reconnect; opened again, the picture flows on the new link.
    ASSERT_EQ(connection->OpenChannel(0, 0), RVC_OK);
    EXPECT_TRUE(WaitUntil([&] { return relay.Relayed(1) > 0; }));
    client.Stop();
}

}  // namespace
