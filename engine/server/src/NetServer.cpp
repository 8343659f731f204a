#include "rec/NetServer.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cstring>

#include "codec/BitReader.h"
#include "codec/PictureHeader.h"
#include "plat/SystemTime.h"

namespace rec {
namespace {

void SetSendTimeout(const plat::Socket& socket, uint32_t milliseconds) {
    timeval limit{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
    ::setsockopt(socket.Fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// A viewer may start decoding at an intra picture (or a time-code picture, which needs none).
bool IsKeyPicture(const uint8_t* picture, size_t length) {
    if (length <= codec::kTimeCodePictureSize) return true;
    codec::BitReader reader(picture, length);
    codec::PictureHeader header;
    return codec::ReadPictureHeader(reader, header) && header.codingType == codec::kPictureIntra;
}

}  // namespace

NetServer::NetServer(NetEngine& engine, NetServerSettings settings)
    : engine_(engine),
      settings_(std::move(settings)),
      control_([this](plat::Socket socket, const plat::Ipv4Endpoint& peer) { AcceptControl(std::move(socket), peer); }),
      transport_([this](plat::Socket socket, const plat::Ipv4Endpoint& peer) {
          AcceptTransport(std::move(socket), peer);
      }) {
    for (int i = 0; i < hncs::kMaxConnections; ++i) sessions_[i] = std::make_unique<NetSession>(*this, i);
    PlaybackHost& host = *this;
    for (auto& playback : playbacks_) playback = std::make_unique<PlaybackSession>(host);
    for (auto& stream : liveStream_) stream = static_cast<int32_t>(LiveStream::Main);
}

NetServer::~NetServer() {
    Stop();
    for (auto& playback : playbacks_) playback->Stop();
    for (auto& session : sessions_) session->Stop();
}

void NetServer::SetPorts(int transportPort, int controlPort) {
    transportPort_ = transportPort;
    controlPort_ = controlPort;
}

void NetServer::SetEdition(const char* edition) {
    uint32_t packed = 0;
    for (int i = 0; edition && i < 4 && edition[i] != '\0'; ++i) {
        packed |= static_cast<uint32_t>(static_cast<uint8_t>(edition[i])) << (8 * i);
    }
    edition_ = packed;
}

void NetServer::SetPtzCallBack(KvlPtzCallBack fn, void* user) {
    std::lock_guard guard(ptzLock_);
    ptzCallBack_ = fn;
    ptzUser_ = user;
}

bool NetServer::Start() {
    std::lock_guard guard(startStopLock_);
    if (running_) return true;
    running_ = true;
    bool started = true;
    for (auto& session : sessions_) started = session->Start(true) && started;
    for (auto& playback : playbacks_) started = playback->Start(true) && started;
    started = control_.Begin(static_cast<uint16_t>(controlPort_.load()), settings_.bindAddress) && started;
    started = transport_.Begin(static_cast<uint16_t>(transportPort_.load()), settings_.bindAddress) && started;
    return started;
}

void NetServer::Stop() {
    std::lock_guard guard(startStopLock_);
    if (!running_) return;
    running_ = false;
    transport_.Halt();
    control_.Halt();
    EndSessions();
    for (auto& playback : playbacks_) {
        playback->RequestStop();
        playback->Stop();
        playback->ForgetUnplayed();
    }
}

void NetServer::EndSessions() {
    {
        std::lock_guard guard(sessionsLock_);
        for (auto& session : sessions_) session->control_.Shutdown();
    }
    for (auto& session : sessions_) {
        session->Stop();
        // A connection handed over just before the stop may never have been served.
        CloseSession(*session);
    }
}

void NetServer::AcceptControl(plat::Socket socket, const plat::Ipv4Endpoint& peer) {
    NetSession* chosen = nullptr;
    {
        std::lock_guard guard(sessionsLock_);
        for (auto& session : sessions_) {
            if (session->inUse_) continue;
            chosen = session.get();
            break;
        }
        if (!chosen) return;  // all sixteen in use: the connection closes at once
        SetSendTimeout(socket, settings_.controlSendTimeoutMs);
        chosen->inUse_ = true;
        chosen->loggedIn_ = false;
        chosen->connectionId_ = nextConnectionId_++;
        chosen->peer_ = peer;
        chosen->transportPeer_ = {};
        chosen->attachedAtMs_ = plat::MonotonicMs();
        chosen->liveMask_ = 0;
        chosen->control_ = std::move(socket);
    }
    chosen->Wake();
}

void NetServer::AcceptTransport(plat::Socket socket, const plat::Ipv4Endpoint& peer) {
    std::lock_guard guard(sessionsLock_);
    // Only a logged-in session from the same address takes a transport connection; of several,
    // the one that logged in last, since its viewer connects right after reading the answer.
    NetSession* chosen = nullptr;
    for (auto& session : sessions_) {
        if (!session->inUse_ || !session->loggedIn_ || session->link_ || session->peer_.address != peer.address) {
            continue;
        }
        if (!chosen || session->loginOrder_ > chosen->loginOrder_) chosen = session.get();
    }
    if (!chosen) return;
    chosen->transportPeer_ = peer;
    chosen->link_ = std::make_shared<TransportLink>(std::move(socket), settings_.transport);
}

void NetServer::CloseSession(NetSession& session) {
    uint64_t connection;
    std::shared_ptr<TransportLink> link;
    plat::Socket control;
    {
        std::lock_guard guard(sessionsLock_);
        if (!session.inUse_) return;
        connection = session.connectionId_;
        link = std::move(session.link_);
        control = std::move(session.control_);
        session.inUse_ = false;
        session.loggedIn_ = false;
        session.connectionId_ = 0;
        session.loginOrder_ = 0;
        session.peer_ = {};
        session.transportPeer_ = {};
        session.liveMask_ = 0;
    }
    for (auto& playback : playbacks_) playback->StopIfBoundTo(connection, std::nullopt);
    if (link) link->Close();
    control.Shutdown();
    ++connectionsEnded_;
}

int NetServer::LiveChannelCount() const { return std::clamp(engine_.ChannelCount(), 0, hncs::kMaxLiveChannels); }

PlaybackSession* NetServer::ClaimPlayback() {
    std::lock_guard guard(playbacksLock_);
    for (auto& playback : playbacks_) {
        if (playback->TryClaim()) return playback.get();
    }
    return nullptr;
}

int32_t NetServer::CheckLoginAndMark(NetSession& session, const hncs::Request& request) {
    const int32_t result =
        users_.CheckLogin(request.At(hncs::kLoginUserOffset), request.At(hncs::kLoginPasswordOffset));
    if (result == hncs::LOGIN_OK) {
        std::lock_guard guard(sessionsLock_);
        session.loggedIn_ = true;
        session.loginOrder_ = nextLoginOrder_++;
    }
    return result;
}

void NetServer::StopPlayback(uint64_t connectionId, int32_t playbackId) {
    for (auto& playback : playbacks_) playback->StopIfBoundTo(connectionId, playbackId);
}

void NetServer::CallPtz(int channel, int code, int param1, int param2) {
    KvlPtzCallBack fn;
    void* user;
    {
        std::lock_guard guard(ptzLock_);
        fn = ptzCallBack_;
        user = ptzUser_;
    }
    if (fn) fn(user, channel, code, param1, param2);
}

void NetServer::SetLiveStream(int channel, LiveStream stream) {
    if (channel >= 0 && channel < hncs::kMaxLiveChannels) liveStream_[channel] = static_cast<int32_t>(stream);
}

bool NetServer::IsChannelWatched(int channel) const {
    return std::any_of(sessions_.begin(), sessions_.end(), [channel](const auto& s) { return s->Watches(channel); });
}

bool NetServer::IsWatched(int channel, LiveStream stream) const {
    if (channel < 0 || channel >= hncs::kMaxLiveChannels) return false;
    return liveStream_[channel] == static_cast<int32_t>(stream) && IsChannelWatched(channel);
}

void NetServer::SendLive(int channel, LiveStream stream, const uint8_t* picture, size_t length) {
    if (!picture || length == 0 || length > hncs::kStreamMaxPayload) return;
    if (!IsWatched(channel, stream)) return;
    std::array<std::shared_ptr<TransportLink>, hncs::kMaxConnections> links;
    size_t count = 0;
    {
        std::lock_guard guard(sessionsLock_);
        for (auto& session : sessions_) {
            if (session->inUse_ && session->link_ && session->Watches(channel)) links[count++] = session->link_;
        }
    }
    if (count == 0) return;
    // One copy of the picture, shared by every viewer's queue.
    auto packet = std::make_shared<StreamPacket>();
    packet->bytes.resize(hncs::kStreamHeadSize + length);
    hncs::PutStreamHead(packet->bytes.data(), channel, hncs::STREAM_LIVE, static_cast<int32_t>(length));
    std::memcpy(packet->bytes.data() + hncs::kStreamHeadSize, picture, length);
    packet->channel = channel;
    packet->key = IsKeyPicture(picture, length);
    const StreamPacketRef shared = packet;
    for (size_t i = 0; i < count; ++i) links[i]->PushLive(shared);
}

bool NetServer::SendPlaybackPacket(uint64_t connectionId, const StreamPacketRef& packet,
                                   const std::atomic<bool>& cancel) {
    std::shared_ptr<TransportLink> link;
    {
        std::lock_guard guard(sessionsLock_);
        for (auto& session : sessions_) {
            if (session->inUse_ && session->connectionId_ == connectionId) link = session->link_;
        }
    }
    return link && link->PushWaiting(packet, cancel);
}

bool NetServer::PacePlayback(int32_t playbackId, uint32_t waitMs, const std::atomic<bool>& cancel) {
    return settings_.paceObserver ? settings_.paceObserver(playbackId, waitMs, cancel) : true;
}

int NetServer::SessionsInUse() {
    std::lock_guard guard(sessionsLock_);
    return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(), [](const auto& s) { return s->inUse_; }));
}

int NetServer::PlaybacksBusy() {
    return static_cast<int>(std::count_if(playbacks_.begin(), playbacks_.end(), [](const auto& p) { return p->Busy(); }));
}

int NetServer::TransportsConnected() {
    std::lock_guard guard(sessionsLock_);
    return static_cast<int>(
        std::count_if(sessions_.begin(), sessions_.end(), [](const auto& s) { return s->link_ != nullptr; }));
}

uint64_t NetServer::LivePacketsDropped() {
    std::lock_guard guard(sessionsLock_);
    uint64_t dropped = 0;
    for (auto& session : sessions_) {
        if (session->link_) dropped += session->link_->PacketsDropped();
    }
    return dropped;
}

}  // namespace rec
