#include "FloodKit.h"

#include <chrono>

#include "plat/SystemTime.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"

namespace servertest {

namespace hncs = rec::hncs;

namespace {
constexpr uint32_t kViewerWaitMs = 6000;  // the viewer's own answer time-out
}

std::vector<FloodSource> FloodSources(int firstSubnet, int subnets, int perSubnet, const std::vector<Hog>& hogs) {
    std::vector<FloodSource> sources;
    for (int s = 0; s < subnets; ++s) {
        for (int a = 1; a <= perSubnet; ++a) {
            const int subnet = firstSubnet + s;
            sources.push_back({"127." + std::to_string(subnet / 256) + "." + std::to_string(subnet % 256) + "." +
                                   std::to_string(a),
                               hogs[sources.size() % hogs.size()]});
        }
    }
    return sources;
}

ControlFlood::ControlFlood(uint16_t port, std::vector<FloodSource> sources, int socketsPerSource, int threads)
    : port_(port), sources_(std::move(sources)), socketsPerSource_(socketsPerSource) {
    for (int t = 0; t < threads; ++t) threads_.emplace_back([this, t, threads] { Hold(t, threads); });
}

ControlFlood::~ControlFlood() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
}

void ControlFlood::Hold(int part, int parts) {
    std::vector<Held> held;
    const int total = static_cast<int>(sources_.size()) * socketsPerSource_;
    for (int i = part; i < total; i += parts) held.push_back({{}, sources_[i / socketsPerSource_]});
    const Bytes wrong = hncs::LoginRequest("bob", "guess");
    const Bytes unknown = hncs::LoginRequest("mallory", "guess");
    while (!stop_) {
        for (Held& h : held) {
            if (stop_) return;
            const bool hasty = h.source.hog == Hog::UnknownName && h.sent != 0 &&
                               plat::MonotonicMs() - h.lastSendMs >= 100;
            if (!h.socket.Valid() || hasty || PeerHasClosed(h.socket)) {
                h.socket = ConnectFrom(h.source.address, port_);
                h.sent = 0;
                h.lastSendMs = 0;
                if (!h.socket.Valid()) continue;
                ++connects_;
            }
            const uint64_t now = plat::MonotonicMs();
            const Bytes& login = h.source.hog == Hog::UnknownName ? unknown : wrong;
            switch (h.source.hog) {
                case Hog::Silent: break;
                case Hog::WrongLogin:
                case Hog::UnknownName:
                    if (h.sent == 0) {
                        plat::SendAll(h.socket, login.data(), login.size());
                        h.sent = login.size();
                        h.lastSendMs = now;
                    }
                    break;
                case Hog::ByteAtATime:
                    if (h.sent < login.size() && now - h.lastSendMs >= 100) {
                        plat::SendAll(h.socket, login.data() + h.sent, 1);
                        ++h.sent;
                        h.lastSendMs = now;
                    }
                    break;
            }
        }
        plat::SleepMs(1);
    }
}

LiveFeed::LiveFeed(rec::NetServer& server, uint32_t intervalMs)
    : server_(server), intervalMs_(intervalMs), thread_([this] { Feed(); }) {}

LiveFeed::~LiveFeed() {
    stop_ = true;
    thread_.join();
}

void LiveFeed::Feed() {
    const auto pictures = CodedPictures(10);
    for (size_t i = 0; !stop_; i = (i + 1) % pictures.size()) {
        const auto before = std::chrono::steady_clock::now();
        server_.SendLive(0, rec::LiveStream::Main, pictures[i].data(), pictures[i].size());
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before).count();
        if (static_cast<uint64_t>(took) > longestSendUs_) longestSendUs_ = static_cast<uint64_t>(took);
        ++sent_;
        plat::SleepMs(intervalMs_);
    }
}

bool ViewerGetsLiveVideo(ServerFixture& fixture, const std::string& source, uint64_t* waitedMs, std::string* why) {
    const auto failed = [why](const std::string& step) {
        if (why) *why = step;
        return false;
    };
    const uint64_t start = plat::MonotonicMs();
    plat::Socket control = ConnectFrom(source, fixture.ControlPort());
    if (!control.Valid()) return failed("connect");
    control.SetReceiveTimeout(kViewerWaitMs);
    const Bytes login = hncs::LoginRequest("alice", "secret");
    if (!plat::SendAll(control, login.data(), login.size())) return failed("send login");
    const Bytes answer = Receive(control, hncs::kLoginAnswerSize);
    if (answer.size() != hncs::kLoginAnswerSize) return failed("no login answer");
    if (hncs::GetLe32(&answer[12]) != hncs::LOGIN_OK) {
        const auto fields = hncs::ParseLoginAnswer(answer.data(), answer.size());
        return failed("login answer " + std::to_string(fields.result) + " hold " + std::to_string(fields.Hold()));
    }
    plat::Socket transport = ConnectFrom(source, fixture.TransportPort());
    if (!transport.Valid()) return failed("transport connect");
    transport.SetReceiveTimeout(kViewerWaitMs);
    const Bytes open = hncs::LiveRequest(hncs::CMD_LIVE_OPEN, 0);
    if (!plat::SendAll(control, open.data(), open.size())) return failed("send live open");
    if (Receive(control, hncs::kLiveOpenAnswerSize).size() != hncs::kLiveOpenAnswerSize) return failed("live open answer");
    StreamPacket packet;
    if (!ReceivePacket(transport, packet) || packet.kind != hncs::STREAM_LIVE) return failed("live picture");
    if (waitedMs) *waitedMs = plat::MonotonicMs() - start;
    const Bytes logout = hncs::LogoutRequest();
    plat::SendAll(control, logout.data(), logout.size());
    return ClosedByPeer(control);
}

}  // namespace servertest
