#include "rec/NetServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "NetLogEvents.h"
#include "codec/BitReader.h"
#include "codec/PictureHeader.h"
#include "plat/SystemTime.h"

namespace rec {
namespace {

void SetSendTimeout(const plat::Socket& socket, uint32_t milliseconds) {
    timeval limit{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
    ::setsockopt(socket.Fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// True once the connection is shut down here or closed by its peer; data waiting to be read
// does not count.
bool ConnectionEnded(const plat::Socket& socket) {
    pollfd state{socket.Fd(), POLLRDHUP, 0};
    if (socket.Fd() < 0) return true;
    return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A viewer may start decoding at an intra picture (or a time-code picture, which needs none).
bool IsKeyPicture(const uint8_t* picture, size_t length) {
    if (length <= codec::kTimeCodePictureSize) return true;
    codec::BitReader reader(picture, length);
    codec::PictureHeader header;
    return codec::ReadPictureHeader(reader, header) && header.codingType == codec::kPictureIntra;
}

}  // namespace

NetListener::PortReporter NetServer::PortStateReporter(const char* role) {
    return [this, role](NetListener::PortState state, uint16_t port, int error) {
        const unsigned number = port;
        if (state == NetListener::PortState::CannotBind) {
            const char* why = strerrordesc_np(error);
            std::fprintf(stderr,
                         "network: the %s port %u for viewers cannot be bound (%s); trying again until it is free\n",
                         role, number, why ? why : "unknown error");
            PostNetPortEvent(engine_, KVL_NET_PORT_CANNOT_BIND, port);
        } else {
            std::fprintf(stderr, "network: the %s port %u for viewers is bound after all\n", role, number);
            PostNetPortEvent(engine_, KVL_NET_PORT_BOUND, port);
        }
    };
}

NetServer::NetServer(NetEngine& engine, NetServerSettings settings)
    : engine_(engine),
      settings_(std::move(settings)),
      throttle_(settings_.throttle,
                [this](TrustedLogins::Trouble trouble, int error, const std::string& path) {
                    ReportTrustFile(trouble, error, path);
                }),
      control_([this](plat::Socket socket, const plat::Ipv4Endpoint& peer) { AcceptControl(std::move(socket), peer); },
               PortStateReporter("control")),
      transport_(
          [this](plat::Socket socket, const plat::Ipv4Endpoint& peer) { AcceptTransport(std::move(socket), peer); },
          PortStateReporter("transport")),
      gate_(*this) {
    SessionHost& sessionHost = *this;
    const SessionSettings sessionSettings{settings_.indexFolder, settings_.loginTimeoutMs, settings_.idleTimeoutMs};
    for (int i = 0; i < hncs::kMaxConnections; ++i)
        sessions_[i] = std::make_unique<NetSession>(sessionHost, engine_, sessionsLock_, sessionSettings, i);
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

void NetServer::ReportTrustFile(TrustedLogins::Trouble trouble, int error, const std::string& path) {
    const char* why = error ? strerrordesc_np(error) : nullptr;
    switch (trouble) {
        case TrustedLogins::Trouble::CannotSave:
            std::fprintf(stderr,
                         "network: the addresses that logged in cannot be saved to %s (%s); they are lost at the "
                         "next start\n",
                         path.c_str(), why ? why : "unknown error");
            PostNetTrustFileEvent(engine_, KVL_NET_TRUST_FILE_CANNOT_SAVE, error);
            break;
        case TrustedLogins::Trouble::SavedAgain:
            std::fprintf(stderr, "network: the addresses that logged in are saved to %s again\n", path.c_str());
            PostNetTrustFileEvent(engine_, KVL_NET_TRUST_FILE_SAVED, 0);
            break;
        case TrustedLogins::Trouble::Damaged:
            std::fprintf(stderr,
                         "network: %s cannot be read (%s); set aside as .damaged, every address starts as a "
                         "stranger\n",
                         path.c_str(), why ? why : "damaged");
            PostNetTrustFileEvent(engine_, KVL_NET_TRUST_FILE_DAMAGED, error);
            break;
    }
}

bool NetServer::Start() {
    std::lock_guard guard(startStopLock_);
    if (running_) return true;
    throttle_.LoadTrusted();
    // Set first: the threads look at it as they begin.
    running_ = true;
    bool started = true;
    for (auto& session : sessions_) started = started && session->Start(true);
    for (auto& playback : playbacks_) started = started && playback->Start(true);
    started = started && gate_.Begin();
    started = started && control_.Begin(static_cast<uint16_t>(controlPort_.load()), settings_.bindAddress);
    started = started && transport_.Begin(static_cast<uint16_t>(transportPort_.load()), settings_.bindAddress);
    if (started) return true;
    // Half a server would look started and serve nobody: undo it, so that a later Start tries
    // again from the beginning.
    HaltLocked();
    std::fprintf(stderr, "network: the server for viewers could not start its threads; viewers cannot connect\n");
    PostNetPortEvent(engine_, KVL_NET_PORT_NOT_STARTED, static_cast<uint16_t>(controlPort_.load()));
    return false;
}

void NetServer::Stop() {
    std::lock_guard guard(startStopLock_);
    if (!running_) return;
    HaltLocked();
}

void NetServer::HaltLocked() {
    running_ = false;
    transport_.Halt();
    control_.Halt();
    gate_.Halt();
    EndSessions();
    for (auto& playback : playbacks_) {
        playback->RequestStop();
        playback->Stop();
        playback->Release();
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
    // It takes a session slot from the gate, once its login request is read.
    gate_.Admit(std::move(socket), peer);
}

void NetServer::SetControlSendTimeout(const plat::Socket& socket) const {
    SetSendTimeout(socket, settings_.controlSendTimeoutMs);
}

std::array<uint8_t, 4> NetServer::Version() const {
    const uint32_t edition = edition_;
    return {static_cast<uint8_t>(edition), static_cast<uint8_t>(edition >> 8), static_cast<uint8_t>(edition >> 16),
            static_cast<uint8_t>(edition >> 24)};
}

void NetServer::AnswerHeld(const plat::Socket& socket, int32_t retrySeconds, hncs::LoginHold hold) const {
    const hncs::Message answer = hncs::LoginHoldAnswer(retrySeconds, hold, Version());
    [[maybe_unused]] const ssize_t sent =
        ::send(socket.Fd(), answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void NetServer::AcceptTransport(plat::Socket socket, const plat::Ipv4Endpoint& peer) {
    struct Ended {
        std::string user;
        uint32_t address;
        std::shared_ptr<TransportLink> link;
    };
    std::vector<Ended> doubtful;
    {
        std::lock_guard guard(sessionsLock_);
        // A viewer opens its transport connection as soon as it reads its login answer, so the
        // first connection from the login's address to arrive after it, within the moments that
        // takes, is that login's; a login has one. Of several logins from the address still
        // waiting for theirs, the earliest, since viewers connect in the order they were answered.
        const uint64_t now = Now();
        NetSession* chosen = nullptr;
        for (auto& session : sessions_) {
            if (session->state_ != SessionState::LoggedIn || session->peer_.address != peer.address) continue;
            if (now - session->loginAtMs_ > settings_.transportPairWindowMs) continue;
            if (!chosen || session->loginOrder_ < chosen->loginOrder_) chosen = session.get();
        }
        if (chosen) {
            chosen->state_ = SessionState::Paired;
            chosen->pairedAtMs_ = now;
            chosen->transportPeer_ = peer;
            // A viewer pairs one transport connection per login, so a broken one cannot be
            // replaced within the session: the session ends, and the viewer's reconnect logs in
            // afresh with a new transport connection.
            const uint64_t connection = chosen->connectionId_;
            chosen->link_ = std::make_shared<TransportLink>(
                std::move(socket), settings_.transport, [this, connection](bool stalled) { EndConnection(connection, stalled); });
            return;
        }
        // One connection more than the logins there moments after a pairing: the protocol carries
        // no token, so which of the two is the viewer's own cannot be told. Someone else at the
        // viewer's address may have been paired in its place: that session ends, its stream with
        // it, and the viewer logs in again. Later connections close at once.
        for (auto& session : sessions_) {
            if (session->state_ != SessionState::Paired || session->doubtful_ || session->peer_.address != peer.address)
                continue;
            if (now - session->pairedAtMs_ >= settings_.transportPairWindowMs) continue;
            session->doubtful_ = true;
            session->control_.Shutdown();
            doubtful.push_back({session->user_, session->peer_.address, std::move(session->link_)});
        }
    }
    for (auto& ended : doubtful) {
        if (ended.link) ended.link->Close();
        const auto* bytes = reinterpret_cast<const uint8_t*>(&ended.address);  // network order: a.b.c.d
        std::fprintf(stderr,
                     "network: viewer %s at %u.%u.%u.%u logged out: another stream connection came from its address "
                     "as its own was paired, so its video may have gone to someone else there; it logs in again\n",
                     ended.user.c_str(), bytes[0], bytes[1], bytes[2], bytes[3]);
        PostNetPairingDoubtfulEvent(engine_, ended.user, ended.address);
    }
}

void NetServer::EndConnection(uint64_t connectionId, bool stalled) {
    std::optional<DroppedViewer> dropped;
    {
        std::lock_guard guard(sessionsLock_);
        for (auto& session : sessions_) {
            // The session's own thread notices the shut-down control socket and closes the session.
            if (!session->InUse() || session->connectionId_ != connectionId) continue;
            session->control_.Shutdown();
            // A viewer whose end went away has left; one that stopped reading is dropped, and told.
            if (stalled) dropped = TakeDropReport(*session);
        }
    }
    if (dropped) ReportDropped(*dropped, KVL_NET_DROPPED_STALLED);
}

void NetServer::SessionFellSilent(NetSession& session) {
    std::optional<DroppedViewer> dropped;
    {
        std::lock_guard guard(sessionsLock_);
        if (session.InUse()) dropped = TakeDropReport(session);
    }
    if (dropped) ReportDropped(*dropped, KVL_NET_DROPPED_SILENT);
}

std::optional<NetServer::DroppedViewer> NetServer::TakeDropReport(NetSession& session) {
    // A stream that stalls as the viewer falls silent ends one session: it is told once.
    if (!session.LoggedIn() || session.dropReported_) return std::nullopt;
    session.dropReported_ = true;
    return DroppedViewer{session.user_, session.peer_.address};
}

void NetServer::ReportDropped(const DroppedViewer& viewer, int32_t reason) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&viewer.address);  // network order: a.b.c.d
    if (reason == KVL_NET_DROPPED_SILENT) {
        const unsigned seconds = (settings_.idleTimeoutMs + 999) / 1000;
        std::fprintf(stderr, "network: viewer %s at %u.%u.%u.%u dropped: nothing came from it for %u s (link silent)\n",
                     viewer.user.c_str(), bytes[0], bytes[1], bytes[2], bytes[3], seconds);
    } else {
        std::fprintf(stderr, "network: viewer %s at %u.%u.%u.%u dropped: it stopped reading its stream (link stalled)\n",
                     viewer.user.c_str(), bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    PostNetDroppedEvent(engine_, reason, viewer.user, viewer.address);
}

void NetServer::CloseSession(NetSession& session) {
    uint64_t connection;
    std::shared_ptr<TransportLink> link;
    plat::Socket control;
    {
        std::lock_guard guard(sessionsLock_);
        if (!session.InUse()) return;
        connection = session.connectionId_;
        link = std::move(session.link_);
        control = std::move(session.control_);
        session.Reset();
    }
    gate_.SlotFreed();
    for (auto& playback : playbacks_) playback->StopIfBoundTo(connection, std::nullopt);
    if (link) link->Close();
    control.Shutdown();
    ++connectionsEnded_;
}

uint64_t NetServer::Now() const { return settings_.clock ? settings_.clock() : plat::MonotonicMs(); }

PlaybackSession* NetServer::ClaimPlayback(uint64_t connectionId) {
    // Called with the playback lock held.
    auto claim = [this](size_t i) -> PlaybackSession* {
        if (!playbacks_[i]->TryClaim()) return nullptr;
        claimOrder_[i] = nextClaimOrder_++;
        return playbacks_[i].get();
    };
    std::optional<size_t> yielding;
    {
        std::lock_guard guard(playbacksLock_);
        for (size_t i = 0; i < playbacks_.size(); ++i) {
            if (PlaybackSession* claimed = claim(i)) return claimed;
        }
        yielding = PlaybackToShare(connectionId);
        if (!yielding) return nullptr;
    }
    // The worker ends its playback with the end packet, then is claimed here, unless another
    // viewer's request took it in between.
    if (!playbacks_[*yielding]->WaitIdle(settings_.playbackYieldWaitMs)) return nullptr;
    std::lock_guard guard(playbacksLock_);
    return claim(*yielding);
}

std::optional<size_t> NetServer::PlaybackToShare(uint64_t connectionId) {
    // Every worker is busy. The viewers holding playbacks and the one asking share the workers
    // evenly: one below its share takes the newest playback of the viewer holding the most,
    // while that viewer holds more than its share.
    struct Holding {
        uint64_t connection;
        int playbacks;
    };
    std::vector<Holding> holdings;
    std::array<std::optional<uint64_t>, hncs::kMaxPlaybacks> holders;
    for (size_t i = 0; i < playbacks_.size(); ++i) {
        holders[i] = playbacks_[i]->Holder();
        if (!holders[i]) continue;
        const uint64_t holder = *holders[i];
        auto it =
            std::find_if(holdings.begin(), holdings.end(), [&](const Holding& h) { return h.connection == holder; });
        if (it == holdings.end()) holdings.push_back({holder, 1});
        else ++it->playbacks;
    }
    const auto own =
        std::find_if(holdings.begin(), holdings.end(), [&](const Holding& h) { return h.connection == connectionId; });
    const int ownPlaybacks = own == holdings.end() ? 0 : own->playbacks;
    const int viewers = static_cast<int>(holdings.size()) + (own == holdings.end() ? 1 : 0);
    const auto most = std::max_element(holdings.begin(), holdings.end(),
                                       [](const Holding& a, const Holding& b) { return a.playbacks < b.playbacks; });
    const int share = hncs::kMaxPlaybacks / viewers;
    if (most == holdings.end() || ownPlaybacks >= share || most->playbacks <= share) return std::nullopt;
    std::optional<size_t> newest;
    for (size_t i = 0; i < holders.size(); ++i) {
        if (holders[i] == most->connection && (!newest || claimOrder_[i] > claimOrder_[*newest])) newest = i;
    }
    if (!newest || !playbacks_[*newest]->Yield()) return std::nullopt;
    return newest;
}

namespace {

// A field the viewer fills: text and its NUL within the 32 bytes.
bool FieldTerminated(const uint8_t* field) {
    return std::memchr(field, 0, hncs::kNameFieldSize) != nullptr;
}

// Seconds, rounded up, and at least one.
int32_t WholeSeconds(uint32_t milliseconds) { return static_cast<int32_t>(std::max<uint32_t>(1, (milliseconds + 999) / 1000)); }

}  // namespace

NetServer::LoginVerdict NetServer::CheckLoginAndMark(NetSession& session, const hncs::Request& request) {
    const uint8_t* userField = request.At(hncs::kLoginUserOffset);
    const uint8_t* passwordField = request.At(hncs::kLoginPasswordOffset);
    const std::string user = FieldText(userField, hncs::kNameFieldSize);
    uint32_t address;
    {
        std::lock_guard guard(sessionsLock_);
        address = session.peer_.address;
        if (session.state_ == SessionState::Attached) session.state_ = SessionState::CheckingLogin;
    }
    LoginVerdict verdict;
    const auto lockedAnswer = [&] {
        // The password is not looked at, so guessing learns nothing during the lock.
        verdict.result = hncs::LOGIN_DISABLED;
        verdict.retrySeconds = static_cast<int32_t>(std::max<uint32_t>(1, throttle_.LockSecondsLeft(address, Now())));
        verdict.hold = hncs::HOLD_ADDRESS_LOCKED;
        verdict.delayMs = throttle_.RefusalDelayMs(address, Now());
        return verdict;
    };
    if (throttle_.Locked(address, Now())) return lockedAnswer();
    // A field without its NUL is no viewer's login: a protocol error, refused like a wrong
    // password but no guess at anyone's password, so it does not count towards a lock.
    if (!FieldTerminated(userField) || !FieldTerminated(passwordField)) {
        throttle_.Ledger().Record(address, Now());
        verdict.result = hncs::LOGIN_BAD_PASSWORD;
        verdict.delayMs = throttle_.RefusalDelayMs(address, Now());
        return verdict;
    }
    // A name being guessed at has its checks spaced out; waiting for the turn holds up only this
    // connection, and ends with it or after a bound, answered either way.
    if (users_.HasUser(userField)) {
        const uint64_t giveUpAt = plat::MonotonicMs() + settings_.loginTimeoutMs;
        const auto ended = [&] {
            return session.Ending() || ConnectionEnded(session.control_) || plat::MonotonicMs() >= giveUpAt;
        };
        session.awaitingTurn_ = throttle_.CheckGapMs(user, Now()) > 0;
        const LoginThrottle::Turn turn = throttle_.AwaitCheck(address, user, [this] { return Now(); }, ended);
        session.awaitingTurn_ = false;
        if (turn != LoginThrottle::Turn::Taken) {
            // A login that could not be checked in time failed as far as room at the port goes:
            // guessers held off again and again do not stay as welcome as a newcomer.
            if (turn == LoginThrottle::Turn::TimedOut) throttle_.Ledger().Record(address, Now());
            verdict.result = hncs::LOGIN_DISABLED;
            verdict.retrySeconds = WholeSeconds(throttle_.CheckGapMs(user, Now()));
            verdict.hold = hncs::HOLD_USER_BUSY;
            return verdict;
        }
        if (throttle_.Locked(address, Now())) return lockedAnswer();
    }
    const int32_t result = users_.CheckLogin(userField, passwordField);
    if (result == hncs::LOGIN_OK) {
        throttle_.RecordSuccess(address, user, Now());
        std::lock_guard guard(sessionsLock_);
        RememberAddress(address);
        // Asked meanwhile to make room for a newcomer: told so, not accepted and then closed.
        if (session.ending_) {
            verdict.result = hncs::LOGIN_DISABLED;
            verdict.retrySeconds = kNoRoomRetrySeconds;
            verdict.hold = hncs::HOLD_NO_ROOM;
            return verdict;
        }
        // A further login on a paired connection keeps its transport connection.
        if (session.state_ != SessionState::Paired) session.state_ = SessionState::LoggedIn;
        session.loginOrder_ = nextLoginOrder_++;
        session.loginAtMs_ = Now();
        verdict.result = result;
        return verdict;
    }
    verdict.delayMs = throttle_.RefusalDelayMs(address, Now());
    const auto refusal = result == hncs::LOGIN_NO_USER        ? LoginThrottle::Refusal::UnknownName
                         : result == hncs::LOGIN_BAD_PASSWORD ? LoginThrottle::Refusal::WrongPassword
                                                              : LoginThrottle::Refusal::Disabled;
    for (const auto& event : throttle_.RecordFailure(address, user, refusal, Now())) PostNetLockEvent(engine_, event);
    verdict.result = result == hncs::LOGIN_NO_USER ? hncs::LOGIN_BAD_PASSWORD : result;
    return verdict;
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
            if (session->link_ && session->Watches(channel)) links[count++] = session->link_;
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
            if (session->InUse() && session->connectionId_ == connectionId) link = session->link_;
        }
    }
    return link && link->PushWaiting(packet, cancel);
}

bool NetServer::PacePlayback(int32_t playbackId, uint32_t waitMs, const std::atomic<bool>& cancel) {
    return settings_.paceObserver ? settings_.paceObserver(playbackId, waitMs, cancel) : true;
}

int NetServer::SessionsInUse() {
    std::lock_guard guard(sessionsLock_);
    return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(), [](const auto& s) { return s->InUse(); }));
}

int NetServer::PlaybacksBusy() {
    return static_cast<int>(std::count_if(playbacks_.begin(), playbacks_.end(), [](const auto& p) { return p->Busy(); }));
}

int NetServer::ConnectionsWaiting() {
    std::lock_guard guard(sessionsLock_);
    return gate_.Waiting() + static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(),
                                                            [](const auto& s) { return s->Waiting(); }));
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
