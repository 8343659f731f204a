// Live fan-out benchmark: V viewers each watching C channels, every channel sending coded
// pictures at full rate from its own thread; reports pictures per second sent by the channels
// and received by the viewers, and what was dropped. Run: dvr_stream_bench [seconds]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "encoder/StreamEncoder.h"
#include "plat/SystemTime.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"
#include "fmt/HncsProtocol.h"
#include "rec/NetServer.h"
#include "testkit/SyntheticScene.h"

namespace {

namespace hncs = rec::hncs;

// The least the server needs from an engine. Its 16 channels are also the most that a case in main
// may ask for. Log entries are discarded.
struct Engine : rec::NetEngine {
    int ChannelCount() const override { return 16; }
    bool IsNtsc() const override { return false; }
    void PostLog(int32_t, const void*, int) override {}
};

// Codes the pictures ahead of the runs, so that rendering and encoding take no time from the
// sending that is measured.
std::vector<std::vector<uint8_t>> Pictures(int count) {
    encoder::StreamEncoder stream(0, 352, 288);
    testkit::SyntheticScene scene(352, 288);
    std::vector<std::vector<uint8_t>> pictures;
    SYSTEMTIME time{2009, 3, 6, 14, 9, 10, 0, 0};
    for (int i = 0; i < count; ++i) {
        scene.Render(i, stream.InputBuffer());
        // The second argument is true for every 25th picture: 0 and 25 of the 50 that main asks
        // for.
        const size_t length = stream.EncodeFrame(time, i % 25 == 0, false, nullptr, encoder::MotionParams{});
        // Copied out, because the encoder and its buffer end with this function.
        pictures.emplace_back(stream.Bitstream(), stream.Bitstream() + length);
    }
    return pictures;
}

// The reader thread holds a reference to its Viewer, so a Viewer must stay at one address while it
// runs. The packet count is atomic because Run reads it while the reader is still counting.
struct Viewer {
    plat::Socket control, transport;
    std::atomic<uint64_t> packets{0};
    std::thread reader;
};

// Logs in over the control connection, adds the transport connection, opens the channels and then
// starts the reader. Gives false if the login cannot be sent or its answer does not arrive whole.
bool Login(rec::NetServer& server, Viewer& viewer, int channels) {
    viewer.control = plat::ConnectTcp({plat::LoopbackIpv4(), server.BoundControlPort()}, 3000);
    const auto login = hncs::LoginRequest("bench", "bench");
    uint8_t answer[hncs::kLoginAnswerSize];
    if (!plat::SendAll(viewer.control, login.data(), login.size()) ||
        !plat::ReceiveExact(viewer.control, answer, sizeof answer)) {
        return false;
    }
    // Taken before connecting, so that the wait below sees this viewer's own connection: from 3 it
    // waits for 4. This works because viewers log in one at a time.
    const int paired = server.TransportsConnected();
    viewer.transport = plat::ConnectTcp({plat::LoopbackIpv4(), server.BoundTransportPort()}, 3000);
    while (server.TransportsConnected() <= paired) plat::SleepMs(1);
    // Each answer is read before the next request goes out, so none is left in the control stream
    // to be taken for a later one.
    for (int c = 0; c < channels; ++c) {
        const auto open = hncs::LiveRequest(hncs::CMD_LIVE_OPEN, c);
        uint8_t accepted[hncs::kLiveOpenAnswerSize];
        plat::SendAll(viewer.control, open.data(), open.size());
        plat::ReceiveExact(viewer.control, accepted, sizeof accepted);
    }
    viewer.reader = std::thread([&viewer] {
        std::vector<uint8_t> buffer(hncs::kStreamMaxPayload);
        uint8_t head[hncs::kStreamHeadSize];
        // Runs until the connection ends, which Run brings about by stopping the server.
        while (plat::ReceiveExact(viewer.transport, head, sizeof head)) {
            // The payload length stands at byte 8 of the head. A packet with no payload still
            // counts, and one cut off in its payload does not.
            const int32_t length = hncs::GetLe32(head + 8);
            if (length > 0 && !plat::ReceiveExact(viewer.transport, buffer.data(), static_cast<size_t>(length))) break;
            ++viewer.packets;
        }
    });
    return true;
}

void Run(int viewerCount, int channels, double seconds, const std::vector<std::vector<uint8_t>>& pictures) {
    Engine engine;
    rec::NetServer server(engine);
    server.Users().Add("bench", "bench", 1);
    // Port 0 lets the system choose free ports; the real numbers are known only once the server
    // has bound them, hence the wait after Start.
    server.SetPorts(0, 0);
    server.Start();
    while (!server.BoundControlPort() || !server.BoundTransportPort()) plat::SleepMs(1);
    // Made at full size at once: a Viewer can be neither copied nor moved, and the readers refer
    // to it.
    std::vector<Viewer> viewers(static_cast<size_t>(viewerCount));
    for (auto& viewer : viewers) {
        if (!Login(server, viewer, channels)) {
            std::printf("login failed\n");
            return;
        }
    }
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    std::vector<std::thread> senders;
    // Started after all logins, so that connecting does not count.
    const uint64_t start = plat::MonotonicMs();
    for (int c = 0; c < channels; ++c) {
        // The channel number is captured by value because c changes as the loop goes on. The rest
        // is captured by reference and outlives the threads, which are joined below.
        senders.emplace_back([&, c] {
            size_t n = 0;
            while (!stop) {
                const auto& picture = pictures[n++ % pictures.size()];
                server.SendLive(c, rec::LiveStream::Main, picture.data(), picture.size());
                // Counts one per picture and channel, however many viewers watch, so the delivered
                // rate can exceed the offered one.
                ++sent;
                plat::YieldSlice();
            }
        });
    }
    plat::SleepMs(static_cast<unsigned>(seconds * 1000));
    stop = true;
    for (auto& sender : senders) sender.join();
    const double elapsed = (plat::MonotonicMs() - start) / 1000.0;
    // Gives packets still under way time to reach the viewers. The elapsed time is already fixed,
    // so this pause does not lower the rates.
    plat::SleepMs(200);
    uint64_t received = 0;
    for (auto& viewer : viewers) received += viewer.packets;
    const uint64_t dropped = server.LivePacketsDropped();
    // Stop must come before the joins: the readers block in ReceiveExact until their connections
    // end.
    server.Stop();
    for (auto& viewer : viewers) viewer.reader.join();
    // For 16 viewers of 16 channels this is 25 x 16 x 16 = 6400 pictures a second.
    const double needed = 25.0 * channels * viewerCount;  // real time: 25 pictures a second per channel
    std::printf("%3d viewers x %2d channels: %9.0f pictures/s offered, %9.0f delivered/s (%.1fx real time), "
                "%llu dropped\n",
                viewerCount, channels, sent / elapsed, received / elapsed, received / elapsed / needed,
                static_cast<unsigned long long>(dropped));
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const auto pictures = Pictures(50);
    size_t bytes = 0;
    for (const auto& p : pictures) bytes += p.size();
    std::printf("live fan-out over 127.0.0.1, 352x288 pictures of %zu bytes on average\n", bytes / pictures.size());
    // Viewers first, then channels. Each case runs against a new server.
    const int cases[][2] = {{1, 1}, {1, 16}, {4, 16}, {16, 1}, {16, 16}};
    for (const auto& c : cases) Run(c[0], c[1], seconds, pictures);
    return 0;
}
