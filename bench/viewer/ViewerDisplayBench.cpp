// The viewer's live view as a remote user runs it: the engine records the 16 channels of the
// virtual board and serves them on 127.0.0.1; the real kvlhost with the built control, on an X
// server of the bench's own, logs in through its login panel and shows all 16 cameras in 16
// cells (a first start of kvlhost with the control map learns where to click; the measured one
// writes no map, as a user's does). Beside it, a second viewer session of the bench takes the same 16 live streams and
// decodes every picture with the viewer's picture decoder alone. Each round measures both over
// the same seconds: kvlhost's process CPU (all threads, user and system) per picture its display
// showed (the count kvlhost keeps in a file of the bench's), against the decoder's thread CPU per
// picture it decoded, and prints their ratio; then the least, median and largest of the rounds. The X server's CPU is shown beside them (not counted in the ratio).
//
//   bench_viewer_display [seconds] [rounds] [videoMode]      (videoMode 0 overlay, 1 off-screen)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "HostSession.h"
#include "ServerHolder.h"
#include "decoder/PictureDecoder.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"
#include "fmt/HncsProtocol.h"
#include "xui/XvfbServer.h"

namespace fs = std::filesystem;
namespace hncs = rec::hncs;

namespace {

constexpr int kChannels = 16;
constexpr int kWarmUpSeconds = 5;
constexpr char kUser[] = "bench";
constexpr char kPassword[] = "bench";

double WallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A viewer session of the bench: the same live streams as kvlhost's, each picture decoded by a
// decoder of its channel, the decoding alone timed on the thread's CPU clock.
class DecoderAlone {
public:
    bool Start(rec::NetServer& server) {
        control_ = plat::ConnectTcp({plat::LoopbackIpv4(), server.BoundControlPort()}, 3000);
        const auto login = hncs::LoginRequest(kUser, kPassword);
        uint8_t answer[hncs::kLoginAnswerSize];
        if (!plat::SendAll(control_, login.data(), login.size()) ||
            !plat::ReceiveExact(control_, answer, sizeof answer) ||
            hncs::ParseLoginAnswer(answer, sizeof answer).result != 1)
            return false;
        const int paired = server.TransportsConnected();
        transport_ = plat::ConnectTcp({plat::LoopbackIpv4(), server.BoundTransportPort()}, 3000);
        for (int i = 0; i < 3000 && server.TransportsConnected() <= paired; ++i) plat::SleepMs(1);
        if (server.TransportsConnected() <= paired) return false;
        for (int c = 0; c < kChannels; ++c) {
            decoders_[c] = decoder::PictureDecoder::Create(352, 288);
            const auto open = hncs::LiveRequest(hncs::CMD_LIVE_OPEN, c);
            uint8_t accepted[hncs::kLiveOpenAnswerSize];
            if (!decoders_[c] || !plat::SendAll(control_, open.data(), open.size()) ||
                !plat::ReceiveExact(control_, accepted, sizeof accepted))
                return false;
        }
        reader_ = std::thread([this] { Read(); });
        heartbeat_ = std::thread([this] { Beat(); });
        return true;
    }

    void Stop() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
        }
        stopped_.notify_all();
        if (heartbeat_.joinable()) heartbeat_.join();
        transport_.Shutdown();
        control_.Shutdown();
        if (reader_.joinable()) reader_.join();
    }

    // Pictures decoded and the decoder's CPU seconds so far.
    std::pair<uint64_t, double> Totals() {
        std::lock_guard<std::mutex> guard(lock_);
        return {pictures_, seconds_};
    }

private:
    // A heartbeat a second, as the viewer sends: the server closes a session silent for longer
    // than its idle time, which would end the streams in the middle of the rounds.
    void Beat() {
        const auto heartbeat = hncs::Heartbeat();
        std::unique_lock<std::mutex> guard(lock_);
        while (!stopped_.wait_for(guard, std::chrono::seconds(1), [this] { return stopping_; })) {
            guard.unlock();
            const bool sent = plat::SendAll(control_, heartbeat.data(), heartbeat.size());
            guard.lock();
            if (!sent) {
                std::fprintf(stderr, "bench_viewer_display: the decoder's session lost its control connection\n");
                return;
            }
        }
    }

    void Read() {
        std::vector<uint8_t> payload(hncs::kStreamMaxPayload + 4096, 0);
        uint8_t head[hncs::kStreamHeadSize];
        while (plat::ReceiveExact(transport_, head, sizeof head)) {
            const int32_t id = hncs::GetLe32(head), length = hncs::GetLe32(head + 8);
            if (length < 0 || static_cast<size_t>(length) > hncs::kStreamMaxPayload) break;
            if (length > 0 && !plat::ReceiveExact(transport_, payload.data(), static_cast<size_t>(length))) break;
            if (id < 0 || id >= kChannels || length == 0) continue;
            int type = 0;
            SYSTEMTIME time{};
            const double before = bench::ThreadCpuSeconds();
            const bool decoded = decoders_[id]->Decode(payload.data(), static_cast<size_t>(length), type, time) > 0;
            const double spent = bench::ThreadCpuSeconds() - before;
            std::lock_guard<std::mutex> guard(lock_);
            pictures_ += decoded ? 1 : 0;
            seconds_ += spent;
        }
    }

    plat::Socket control_, transport_;
    std::array<std::unique_ptr<decoder::PictureDecoder>, kChannels> decoders_;
    std::thread reader_, heartbeat_;
    std::mutex lock_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    uint64_t pictures_ = 0;
    double seconds_ = 0;
};

struct Round {
    double hostCpu = 0;      // kvlhost, share of one core
    double hostGui = 0;      // its GUI thread
    double xServer = 0;      // the X server
    double shown = 0;        // pictures kvlhost showed per second, on the 16 cells
    double pictures = 0;     // pictures the decoder alone decoded per second
    double hostPerPicture = 0, decoderPerPicture = 0;  // ms
    double ratio = 0;
};

std::vector<double> Sorted(const std::vector<Round>& rounds, double Round::*field) {
    std::vector<double> values;
    for (const Round& r : rounds) values.push_back(r.*field);
    std::sort(values.begin(), values.end());
    return values;
}

void PrintSpread(const char* what, const std::vector<Round>& rounds, double Round::*field, double scale,
                 const char* unit) {
    const auto v = Sorted(rounds, field);
    std::printf("%-34s min %8.3f  median %8.3f  max %8.3f %s\n", what, scale * v.front(), scale * v[v.size() / 2],
                scale * v.back(), unit);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int videoMode = argc > 3 ? std::atoi(argv[3]) : 0;
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path kvlhost = bin / "kvlhost", module = bin / "libKvlIE.so";
    if (!fs::exists(kvlhost) || !fs::exists(module)) {
        std::fprintf(stderr, "bench_viewer_display needs kvlhost and libKvlIE.so beside it\n");
        return 1;
    }
    const fs::path root = fs::temp_directory_path() / ("dvr-bench-viewer-" + std::to_string(getpid()));

    xui::XvfbServer screen(1280, 1024);
    if (!screen.Running()) {
        std::fprintf(stderr, "bench_viewer_display: no X server (Xvfb) could be started\n");
        return 1;
    }
    const pid_t xServer = bench::ChildNamed("Xvfb");

    const int channels = bench::StartEngineOnVirtualBoard(root / "engine", kChannels);
    if (channels < kChannels) {
        std::fprintf(stderr, "bench_viewer_display: the engine did not start with %d channels\n", kChannels);
        return 1;
    }
    BENCH_REQUIRE(KvlNetSetPort(0, 0));
    BENCH_REQUIRE(KvlNetAddUser(kUser, kPassword, 1));
    if (KvlNetServerStart() != 0 || !rec::Server()) {
        std::fprintf(stderr, "bench_viewer_display: the network server did not start\n");
        return 1;
    }
    rec::NetServer& server = *rec::Server();
    while (!server.BoundControlPort() || !server.BoundTransportPort()) plat::SleepMs(5);
    bench::RecordEveryChannel(channels);

    bench::HostSession host(screen.Display(), root / "host", videoMode);
    bench::HostLogin login{"127.0.0.1", kUser, kPassword, server.BoundControlPort(), server.BoundTransportPort()};
    bool watched = false;
    const auto loggedIn = [&server] { return server.SessionsInUse() == 1; };
    if (host.MapControls(kvlhost, module) && host.Start(kvlhost, module) && host.LogIn(login, loggedIn) &&
        host.OpenSixteenCells()) {
        for (int i = 0; i < 600 && !watched; ++i) {
            watched = true;
            for (int c = 0; c < kChannels; ++c) watched = watched && server.IsChannelWatched(c);
            if (!watched) plat::SleepMs(50);
        }
    }
    if (!watched) {
        std::fprintf(stderr, "bench_viewer_display: kvlhost did not open its 16 cells\n%s", host.Stderr().c_str());
        return 1;
    }
    DecoderAlone decoder;
    if (!decoder.Start(server)) {
        std::fprintf(stderr, "bench_viewer_display: the decoder's session did not start\n");
        return 1;
    }
    std::printf("viewer live view: kvlhost showing %d cells (%s display) live from the engine's server on the\n"
                "virtual board, against the viewer's picture decoder alone on the same %d streams, both at the\n"
                "same time. Each round: kvlhost's process CPU (all threads, user and system) per picture it\n"
                "showed, the decoder's thread CPU per picture it decoded, over %d s after %d s of warm-up. %d rounds.\n",
                kChannels, videoMode == 0 ? "overlay" : "off-screen", kChannels, seconds, kWarmUpSeconds, rounds);
    std::fflush(stdout);
    plat::SleepMs(kWarmUpSeconds * 1000);

    std::vector<Round> results;
    for (int round = 0; round < rounds; ++round) {
        const auto [pictures0, decoder0] = decoder.Totals();
        const uint64_t shown0 = host.PicturesShown();
        const double host0 = bench::ProcessCpuSecondsOf(host.Pid()), gui0 = bench::MainThreadCpuSecondsOf(host.Pid());
        const double x0 = xServer > 0 ? bench::ProcessCpuSecondsOf(xServer) : 0;
        const uint64_t dropped0 = server.LivePacketsDropped();
        const double wall0 = WallSeconds();
        plat::SleepMs(static_cast<unsigned>(seconds) * 1000);
        const double wall = WallSeconds() - wall0;
        const auto [pictures1, decoder1] = decoder.Totals();
        const double shown = static_cast<double>(host.PicturesShown() - shown0);
        const double hostCpu = bench::ProcessCpuSecondsOf(host.Pid()) - host0;
        Round r;
        r.hostCpu = hostCpu / wall;
        r.hostGui = (bench::MainThreadCpuSecondsOf(host.Pid()) - gui0) / wall;
        r.xServer = xServer > 0 ? (bench::ProcessCpuSecondsOf(xServer) - x0) / wall : 0;
        const double pictures = static_cast<double>(pictures1 - pictures0);
        if (pictures == 0 || shown == 0) {
            std::fprintf(stderr, "bench_viewer_display: round %d: no picture %s; the streams have stopped\n",
                         round + 1, pictures == 0 ? "arrived" : "was shown by kvlhost");
            return 1;
        }
        r.shown = shown / wall;
        r.pictures = pictures / wall;
        r.hostPerPicture = 1000 * hostCpu / shown;
        r.decoderPerPicture = 1000 * (decoder1 - decoder0) / pictures;
        r.ratio = r.decoderPerPicture > 0 ? r.hostPerPicture / r.decoderPerPicture : 0;
        std::printf("round %d: kvlhost showed %.0f pictures/s, %5.1f%% of a core (GUI thread %4.1f%%), %.3f ms a "
                    "picture; decoder alone %.0f pictures/s, %.3f ms a picture; %.2fx; X server %4.1f%%; %llu live "
                    "packets dropped\n",
                    round + 1, r.shown, 100 * r.hostCpu, 100 * r.hostGui, r.hostPerPicture, r.pictures, r.decoderPerPicture,
                    r.ratio, 100 * r.xServer,
                    static_cast<unsigned long long>(server.LivePacketsDropped() - dropped0));
        std::fflush(stdout);
        results.push_back(r);
    }
    PrintSpread("pictures kvlhost showed:", results, &Round::shown, 1, "/s");
    PrintSpread("pictures the decoder decoded:", results, &Round::pictures, 1, "/s");
    PrintSpread("kvlhost per picture:", results, &Round::hostPerPicture, 1, "ms");
    PrintSpread("decoder alone per picture:", results, &Round::decoderPerPicture, 1, "ms");
    PrintSpread("kvlhost over decoder alone:", results, &Round::ratio, 1, "x");
    PrintSpread("kvlhost, share of one core:", results, &Round::hostCpu, 100, "%");
    PrintSpread("X server, share of one core:", results, &Round::xServer, 100, "%");

    decoder.Stop();
    host.Stop();
    for (int c = 0; c < channels; ++c) (void)KvlCloseChannel(c);
    (void)KvlNetServerStop();
    (void)KvlStopCapture();
    (void)KvlUninitGlobal();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
