#include "rec/NetSession.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "NetLogEvents.h"
#include "plat/SystemTime.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"
#include "rec/PlaybackSession.h"
#include "rec/RecordSearch.h"
#include "fmt/RequestFramer.h"

namespace rec {
namespace {
constexpr uint64_t kDeadlineSliceMs = 500;
}

void NetSession::Reset() {
    state_ = SessionState::Free;
    connectionId_ = 0;
    attachedAtMs_ = 0;
    loginOrder_ = 0;
    loginAtMs_ = 0;
    pairedAtMs_ = 0;
    doubtful_ = false;
    dropReported_ = false;
    peer_ = {};
    user_.clear();
    transportPeer_ = {};
    link_.reset();
    framer_ = {};
    pendingLogin_ = {};
    loginPending_ = false;
    ending_ = false;
    awaitingTurn_ = false;
    liveMask_ = 0;
}

void NetSession::TakeLogin(const hncs::RequestFramer& framer, const hncs::Request& login) {
    framer_ = framer;
    pendingLogin_ = login;
    loginPending_ = true;
}

bool NetSession::Ending() const { return ending_ || host_.Stopping(); }

int NetSession::LiveChannelCount() const { return std::clamp(engine_.ChannelCount(), 0, hncs::kMaxLiveChannels); }

void NetSession::Attach(plat::Socket socket, const plat::Ipv4Endpoint& peer, uint64_t connectionId, uint64_t nowMs) {
    Reset();
    state_ = SessionState::Attached;
    connectionId_ = connectionId;
    attachedAtMs_ = nowMs;
    peer_ = peer;
    control_ = std::move(socket);
}

void NetSession::Run() {
    {
        std::lock_guard guard(fieldsLock_);
        if (!InUse()) return;
    }
    ReceiveLoop();
    host_.CloseSession(*this);
}

void NetSession::ReceiveLoop() {
    uint64_t attachedAt;
    hncs::RequestFramer framer;
    hncs::Request login;
    bool loginPending;
    {
        std::lock_guard guard(fieldsLock_);
        attachedAt = attachedAtMs_;
        framer = framer_;
        login = pendingLogin_;
        loginPending = loginPending_;
        loginPending_ = false;
    }
    // The login request read before the connection took this slot (already counted), then
    // whatever came with it.
    if (loginPending) {
        if (!Dispatch(login)) return;
        hncs::Request request;
        while (framer.Next(request)) {
            host_.CountRequest();
            if (!Dispatch(request)) return;
        }
    }
    uint64_t lastData = host_.Now();
    int errors = 0;
    while (!host_.Stopping()) {
        bool loggedIn;
        {
            std::lock_guard guard(fieldsLock_);
            loggedIn = LoggedIn();
        }
        const uint64_t deadline = loggedIn ? lastData + settings_.idleTimeoutMs : attachedAt + settings_.loginTimeoutMs;
        const uint64_t now = host_.Now();
        if (now >= deadline) {
            // A viewer that has logged in sends heartbeats: its silence is a fault worth telling.
            if (loggedIn) host_.SessionFellSilent(*this);
            return;
        }
        // Waits in slices, so that a clock stepped by a test is looked at again soon.
        control_.SetReceiveTimeout(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kDeadlineSliceMs)));

        const long received = plat::ReceiveOnce(control_, framer.Space(), framer.Room());
        if (received == 0) return;
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) continue;  // the deadline is looked at above
            if (++errors >= hncs::kErrorLimit) return;
            continue;
        }
        errors = 0;
        lastData = host_.Now();
        framer.Received(static_cast<size_t>(received));
        hncs::Request request;
        while (framer.Next(request)) {
            // Counted before it is served, so a viewer that has read its answer also sees it counted.
            host_.CountRequest();
            if (!Dispatch(request)) return;
        }
    }
}

bool NetSession::Dispatch(const hncs::Request& request) {
    const int32_t messageClass = request.MessageClass();
    if (messageClass == hncs::CLASS_LOGIN) {
        if (request.Command() == hncs::CMD_LOGIN) return Login(request);
        return request.Command() != hncs::CMD_LOGOUT;
    }
    if (messageClass != hncs::CLASS_MEDIA && messageClass != hncs::CLASS_PTZ) return true;
    {
        std::lock_guard guard(fieldsLock_);
        if (!LoggedIn()) return true;
    }
    if (messageClass == hncs::CLASS_PTZ) {
        Ptz(request);
        return true;
    }
    switch (request.Command()) {
        case hncs::CMD_LIVE_OPEN: LiveOpen(request); break;
        case hncs::CMD_LIVE_CLOSE: LiveClose(request); break;
        case hncs::CMD_SEARCH: Search(request); break;
        case hncs::CMD_PLAYBACK_START: OpenPlayback(request); break;
        case hncs::CMD_PLAYBACK_STOP: StopPlayback(request); break;
        default: break;
    }
    return true;
}

bool NetSession::Login(const hncs::Request& request) {
    // A viewer that gave up waiting (a station that hung for a while serves its backlog) has
    // closed its connection after its login: neither checked nor booked as a logon.
    if (plat::PeerClosedAndAllRead(control_)) return false;
    // An accepted session is marked logged in before its answer goes out: the viewer opens the
    // transport connection as soon as it reads the answer, and only logged-in sessions get one.
    const SessionHost::LoginVerdict verdict = host_.CheckLoginAndMark(*this, request);
    const bool accepted = verdict.result == hncs::LOGIN_OK;
    if (!accepted) {
        // Slows down password guessing; a stopping server, or a session asked to make room,
        // does not wait for it.
        const uint64_t until = plat::MonotonicMs() + verdict.delayMs;
        while (!Ending() && plat::MonotonicMs() < until) plat::SleepMs(10);
    }
    const std::array<uint8_t, 4> version = host_.Version();
    if (verdict.retrySeconds > 0) {
        Answer(hncs::LoginHoldAnswer(verdict.retrySeconds, verdict.hold, version));
        return false;
    }
    const int32_t palFlag = accepted && engine_.IsNtsc() ? 0 : 1;
    Answer(hncs::LoginAnswer(verdict.result, accepted ? engine_.ChannelCount() : 0, palFlag, version));
    if (!accepted) return false;
    uint32_t address;
    {
        std::lock_guard guard(fieldsLock_);
        address = peer_.address;
        user_ = FieldText(request.At(hncs::kLoginUserOffset), hncs::kNameFieldSize);
    }
    PostNetLoginEvent(engine_, request.At(hncs::kLoginUserOffset), address);
    return true;
}

void NetSession::LiveOpen(const hncs::Request& request) {
    const int32_t channel = request.Int(hncs::kChannelOffset);
    if (channel >= 0 && channel < LiveChannelCount()) liveMask_ |= 1u << channel;
    Answer(hncs::LiveOpenAnswer());
}

void NetSession::LiveClose(const hncs::Request& request) {
    const int32_t channel = request.Int(hncs::kChannelOffset);
    if (channel >= 0 && channel < LiveChannelCount()) liveMask_ &= ~(1u << channel);
}

void NetSession::Search(const hncs::Request& request) {
    SearchRecords(settings_.indexFolder, engine_.ChannelCount(), request.Int(hncs::kChannelOffset),
                  request.Int(hncs::kSearchTypeOffset), request.Time(hncs::kSearchDayOffset),
                  [this](const hncs::SearchAnswerFields& answer) { return Answer(hncs::SearchAnswer(answer)); });
}

void NetSession::OpenPlayback(const hncs::Request& request) {
    uint64_t connection;
    {
        std::lock_guard guard(fieldsLock_);
        connection = connectionId_;
    }
    PlaybackSession* worker = host_.ClaimPlayback(connection);
    if (!worker) {
        Answer(hncs::PlaybackStartAnswer(hncs::PLAYBACK_BUSY));
        return;
    }
    const int32_t channel = request.Int(hncs::kChannelOffset);
    const auto path = PlaybackFilePath(engine_.ChannelCount(), channel,
                                       request.Time(hncs::kPlaybackStartTimeOffset),
                                       request.Int(hncs::kPlaybackDriveOffset));
    if (!path) {
        worker->Unclaim();
        Answer(hncs::PlaybackStartAnswer(hncs::PLAYBACK_NO_FILE));
        return;
    }
    Answer(hncs::PlaybackStartAnswer(hncs::PLAYBACK_OK));
    PlaybackBinding binding;
    binding.connectionId = connection;
    binding.playbackId = request.Int(hncs::kPlaybackStartIdOffset);
    binding.channel = channel;
    binding.nativePath = *path;
    worker->Begin(binding);
}

void NetSession::StopPlayback(const hncs::Request& request) {
    uint64_t connection;
    {
        std::lock_guard guard(fieldsLock_);
        connection = connectionId_;
    }
    host_.StopPlayback(connection, request.Int(hncs::kPlaybackStopIdOffset));
}

void NetSession::Ptz(const hncs::Request& request) {
    const int32_t channel = request.Int(hncs::kChannelOffset);
    const int32_t code = request.Int(hncs::kPtzCodeOffset);
    // The station indexes its per-camera tables and the protocol's code slots with these.
    if (channel < 0 || channel >= engine_.ChannelCount()) return;
    if (code < 0 || code > hncs::kMaxPtzCode) return;
    host_.CallPtz(channel, code, request.Int(hncs::kPtzParam1Offset), request.Int(hncs::kPtzParam2Offset));
}

bool NetSession::Answer(const hncs::Message& message) {
    // A broken connection shows at the next receive.
    return plat::SendAll(control_, message.data(), message.size());
}

}  // namespace rec
