#include "client/DvrConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/RvcResult.h"
#include "plat/Tcp.h"
#include "fmt/HncsProtocol.h"

namespace kvl {
namespace {

namespace hncs = rec::hncs;

// A records search ends with its done answer; a station that never sends one is cut off here.
constexpr int kMaxSearchAnswers = 10000;
// Stale answers dropped before an exchange gives up.
constexpr int kMaxStaleAnswers = 8;
// Stations answer every live open, and open only channels they have: asking for this one is a
// question every station answers and that changes nothing. (Heartbeats get no answer.)
constexpr int32_t kProbeChannel = -1;
// File times count 100 ns.
constexpr uint64_t kFileTimePerMs = 10000;

// Reads whatever the socket holds without waiting: 1 when something came, 0 when the peer
// closed it, -1 when nothing is there.
int DrainWaiting(const plat::Socket& socket) {
    uint8_t drain[512];
    int result = -1;
    for (;;) {
        const ssize_t got = ::recv(socket.Fd(), drain, sizeof drain, MSG_DONTWAIT);
        if (got > 0) {
            result = 1;
            continue;
        }
        if (got == 0) return 0;
        if (errno == EINTR) continue;
        return result;
    }
}

}  // namespace

CDvrConnection::CDvrConnection(CChannelTable& channels, int norm, int slot, ConnectionTimeouts timeouts)
    : channels_(channels), norm_(norm), slot_(slot), timeouts_(timeouts),
      watch_({timeouts.linkProbeAfter, timeouts.linkLostAfter}), receiveBuffer_(new uint8_t[kStreamReceiveSize]) {
    for (auto& f : openFlags_) f = 0;
}

CDvrConnection::~CDvrConnection() {
    Logout();
    explicit_bzero(password_, sizeof password_);
}

int CDvrConnection::Login(uint32_t address, const char* user, const char* password, uint16_t transportPort,
                          uint16_t controlPort) {
    plat::ScopedLock exchange(exchangeLock_);
    address_ = address;
    transportPort_ = transportPort;
    controlPort_ = controlPort;
    std::snprintf(user_, sizeof user_, "%s", user ? user : "");
    std::snprintf(password_, sizeof password_, "%s", password ? password : "");
    const int result = ConnectAndLogin(timeouts_.loginReceive, ConnectFailure::Timeout, false);
    if (result != RVC_OK) return result;
    watch_.Start(plat::MonotonicMs());
    linked_ = 1;
    if (!thread_.Start([this] { ReceiveStream(); })) {
        // Without it no picture of the station would come: the login fails, and the client
        // deletes the connection, which logs it out.
        std::fprintf(stderr, "KvlIE: the stream thread of a station's connection cannot start: the login fails\n");
        return RVC_E_NO_MEMORY;
    }
    return RVC_OK;
}

// Control connection, login request and answer, then the transport connection.
int CDvrConnection::ConnectAndLogin(uint32_t receiveTimeout, ConnectFailure connectFailure, bool reconnecting) {
    plat::Socket control = plat::ConnectTcp({address_, controlPort_}, timeouts_.connect);
    if (!control.Valid())
        return connectFailure == ConnectFailure::Timeout ? RVC_E_CONNECT_TIMEOUT : RVC_E_NETWORK;
    if (!control.SetReceiveTimeout(receiveTimeout)) return RVC_E_NETWORK;
    {
        plat::ScopedLock guard(controlLock_);
        control_ = std::move(control);
    }
    const auto request = hncs::LoginRequest(user_, password_);
    if (!SendControl(request)) return RVC_E_NETWORK;

    uint8_t answer[hncs::kLoginAnswerSize];
    hncs::PrepareAnswer(answer, sizeof answer, hncs::CLASS_LOGIN, hncs::CMD_LOGIN);
    PutLe32(answer + hncs::kLoginPalFlagOffset, 1);  // PAL unless the station says otherwise
    const long got = plat::ReceiveOnce(control_, answer, sizeof answer);
    if (got != static_cast<long>(hncs::kLoginAnswerSize) && got != static_cast<long>(hncs::kLoginAnswerOldSize))
        return RVC_E_NETWORK;
    const hncs::LoginAnswerFields login = hncs::ParseLoginAnswer(answer, static_cast<size_t>(got));
    if (!reconnecting) {
        switch (login.result) {
            case hncs::LOGIN_NO_USER: return RVC_E_UNKNOWN_USER;
            case hncs::LOGIN_BAD_PASSWORD: return RVC_E_BAD_PASSWORD;
            case hncs::LOGIN_DISABLED:
                retrySeconds_ = login.RetrySeconds();
                if (retrySeconds_ == 0) return RVC_E_USER_DISABLED;
                return login.Hold() == hncs::HOLD_ADDRESS_LOCKED ? RVC_E_ADDRESS_LOCKED : RVC_E_LOGIN_HELD;
            default: break;
        }
    } else if (login.result != hncs::LOGIN_OK) {
        return login.result;
    }
    const bool stationPal = login.palFlag != 0;
    if (stationPal != (norm_ == kNormPal)) return RVC_E_NORM_MISMATCH;
    // The open flags and the device tree hold at most 32 channels.
    channelCount_ = std::clamp(login.channelCount, 0, kMaxStationChannels);
    if (!reconnecting) version_ = login.version;

    plat::Socket stream = plat::ConnectTcp({address_, transportPort_}, timeouts_.connect);
    if (!stream.Valid()) return RVC_E_NETWORK;
    std::lock_guard<std::mutex> guard(streamReceive_);
    stream_ = std::move(stream);
    return RVC_OK;
}

void CDvrConnection::Logout() {
    closing_ = 1;
    {
        plat::ScopedLock exchange(exchangeLock_);
        if (control_.Valid()) SendControl(hncs::LogoutRequest());
        CloseControl();
        CloseStream();
        channels_.ResetSlot(slot_);
        linked_ = 0;
    }
    thread_.Stop();
}

bool CDvrConnection::SendControl(const std::vector<uint8_t>& message) {
    plat::ScopedLock guard(controlLock_);
    return plat::SendOnce(control_, message.data(), message.size()) == static_cast<long>(message.size());
}

// One answer of the expected class and command. Answers of other kinds are late answers of an
// exchange that timed out before: they are dropped, so the session stays in step.
long CDvrConnection::ReceiveAnswer(int32_t messageClass, int32_t command, uint8_t* answer, size_t size) {
    for (int stale = 0; stale <= kMaxStaleAnswers; ++stale) {
        hncs::PrepareAnswer(answer, size, messageClass, command);
        const long got = plat::ReceiveOnce(control_, answer, size);
        if (got == 0) watch_.Closed();
        if (got <= 0) return got;
        watch_.Heard(plat::MonotonicMs());
        if (got >= static_cast<long>(hncs::kHeaderSize) &&
            (hncs::HeaderClass(answer) != messageClass || hncs::HeaderCommand(answer) != command)) {
            uint8_t drain[512];
            while (::recv(control_.Fd(), drain, sizeof drain, MSG_DONTWAIT) > 0) {
            }
            continue;
        }
        return got;
    }
    return -1;
}

void CDvrConnection::CloseControl() {
    plat::ScopedLock guard(controlLock_);
    control_.Shutdown();
    control_.Close();
}

void CDvrConnection::CloseStream() {
    // Shutting down wakes the stream thread's receive; the descriptor is closed once it returned.
    stream_.Shutdown();
    std::lock_guard<std::mutex> guard(streamReceive_);
    stream_.Close();
}

bool CDvrConnection::IsChannelOpen(int channel) const {
    return channel >= 0 && channel < kMaxStationChannels && openFlags_[channel].load() != 0;
}

int CDvrConnection::OpenChannel(int channel, int cell) {
    if (IsChannelOpen(channel)) return RVC_E_CHANNEL_OPEN;
    if (!channels_.ClaimChannel(slot_, channel, cell, kModeLive, nullptr)) return RVC_E_CELL_BUSY;
    plat::ScopedLock exchange(exchangeLock_);
    uint8_t answer[hncs::kLiveOpenAnswerSize];
    const bool sent = SendControl(hncs::LiveRequest(hncs::CMD_LIVE_OPEN, channel));
    const long got = sent ? ReceiveAnswer(hncs::CLASS_MEDIA, hncs::CMD_LIVE_OPEN, answer, sizeof answer) : -1;
    if (got <= 0 || !hncs::ParseLiveOpenAnswer(answer)) {
        channels_.ReleaseChannel(cell);
        return RVC_E_CHANNEL_REFUSED;
    }
    openFlags_[channel] = 1;
    return RVC_OK;
}

void CDvrConnection::CloseChannel(int channel, int cell) {
    SendControl(hncs::LiveRequest(hncs::CMD_LIVE_CLOSE, channel));
    channels_.ReleaseChannel(cell);
    if (channel >= 0 && channel < kMaxStationChannels) openFlags_[channel] = 0;
}

int CDvrConnection::SearchRecords(int channel, const SYSTEMTIME& day, int type) {
    plat::ScopedLock exchange(exchangeLock_);
    return SearchRecordsLocked(channel, day, type);
}

int CDvrConnection::SearchRecordsLocked(int channel, const SYSTEMTIME& day, int type) {
    searchResults_.fill({});
    recordCount_ = 0;
    hourFlags_.fill(0);
    if (!SendControl(hncs::SearchRequest(channel, type, hncs::RequestTime(day)))) return RVC_E_NETWORK;
    uint8_t answer[hncs::kSearchAnswerSize];
    if (type == hncs::SEARCH_HOURS) {
        if (ReceiveAnswer(hncs::CLASS_MEDIA, hncs::kSearchAnswerCommand, answer, sizeof answer) <= 0) return RVC_E_NETWORK;
        const hncs::SearchAnswerFields a = hncs::ParseSearchAnswer(answer);
        for (int h = 0; h < 24; ++h) hourFlags_[h] = a.hourFlags[h];
        return RVC_OK;
    }
    if (type != hncs::SEARCH_RECORDS) return RVC_OK;
    for (int n = 0; n < kMaxSearchAnswers; ++n) {
        if (ReceiveAnswer(hncs::CLASS_MEDIA, hncs::kSearchAnswerCommand, answer, sizeof answer) <= 0) return RVC_E_NETWORK;
        const hncs::SearchAnswerFields a = hncs::ParseSearchAnswer(answer);
        if (a.status == hncs::SEARCH_DONE) return RVC_OK;
        if (recordCount_ < MAX_SEARCH_RESULTS) {
            SYSTEMTIME record = a.recordStart;
            record.wDayOfWeek = static_cast<uint16_t>(a.driveLetter & 0xFFFF);
            searchResults_[recordCount_++] = record;
        }
    }
    return RVC_E_NETWORK;
}

int CDvrConnection::FormatRecordItem(int index, char* text, size_t size) {
    if (index < 0 || index >= recordCount_) return RVC_E_BAD_RECORD_INDEX;
    const SYSTEMTIME& r = searchResults_[index];
    if (text && size) std::snprintf(text, size, "%c:\\ %02d:%02d:%02d", static_cast<char>(r.wDayOfWeek & 0xFF), r.wHour, r.wMinute, r.wSecond);
    return RVC_OK;
}

int CDvrConnection::GetRecordTime(int index, SYSTEMTIME* time) {
    if (index < 0 || index >= recordCount_) return RVC_E_BAD_RECORD_INDEX;
    if (time) *time = searchResults_[index];
    return RVC_OK;
}

int CDvrConnection::RecordCount() { return recordCount_; }

void CDvrConnection::GetRecordHours(uint8_t hours[24]) {
    for (int h = 0; h < 24; ++h) hours[h] = static_cast<uint8_t>(hourFlags_[h]);
}

int CDvrConnection::StartPlayback(int channel, const SYSTEMTIME& recordTime, int cell) {
    if (channels_.IsPlaying(slot_, channel, recordTime)) return RVC_E_PLAYBACK_DUPLICATE;
    if (!channels_.ClaimChannel(slot_, channel, cell, kModePlayback, &recordTime)) return RVC_E_CELL_BUSY;
    int result = RVC_OK;
    {
        plat::ScopedLock exchange(exchangeLock_);
        uint8_t answer[hncs::kPlaybackStartAnswerSize];
        if (!SendControl(hncs::PlaybackStartRequest(channel, hncs::RequestTime(recordTime), recordTime.wDayOfWeek, cell))) {
            result = RVC_E_PLAYBACK_NETWORK;
        } else if (ReceiveAnswer(hncs::CLASS_MEDIA, hncs::kPlaybackStartAnswerCommand, answer, sizeof answer) <= 0) {
            result = RVC_E_PLAYBACK_NETWORK;
        } else {
            const int32_t answered = hncs::ParsePlaybackStartAnswer(answer);
            if (answered == hncs::PLAYBACK_BUSY) result = RVC_E_PLAYBACK_BUSY;
            if (answered == hncs::PLAYBACK_NO_FILE) result = RVC_E_RECORD_MISSING;
        }
    }
    if (result != RVC_OK) channels_.ReleaseChannel(cell);
    return result;
}

int CDvrConnection::StopPlayback(int channel, const SYSTEMTIME& recordTime, int cell) {
    SendControl(hncs::PlaybackStopRequest(channel, hncs::RequestTime(recordTime), cell));
    channels_.ReleaseChannel(cell);
    return RVC_OK;
}

bool CDvrConnection::IsPtzCodeSupported(int code) const {
    // Stations before 2.5.6 cannot take the codes that stop a movement.
    if (!hncs::ptz::IsStopCode(code)) return true;
    const int major = version_[0], minor = version_[1], build = version_[2];
    return major > 2 || (major == 2 && minor > 5) || (major == 2 && minor == 5 && build >= 6);
}

void CDvrConnection::SendPtz(int channel, int code, int param1, int param2) {
    if (IsPtzCodeSupported(code)) SendControl(hncs::PtzRequest(channel, code, param1, param2));
}

void CDvrConnection::SendHeartbeat() {
    if (!linked_.load() || closing_.load()) return;
    if (SendControl(hncs::Heartbeat()))
        failedHeartbeats_ = 0;
    else
        ++failedHeartbeats_;
}

int CDvrConnection::Reconnect() {
    plat::ScopedLock exchange(exchangeLock_);
    if (closing_.load()) return RVC_E_NETWORK;
    NoteLost();  // lost until the login succeeds
    linked_ = 0;
    CloseControl();
    CloseStream();
    // Cells of this station turn black; they are not opened again by themselves.
    channels_.ResetSlot(slot_);
    for (auto& f : openFlags_) f = 0;
    const int result = ConnectAndLogin(timeouts_.reconnectReceive, ConnectFailure::Network, true);
    if (result != RVC_OK) {
        CloseControl();
        CloseStream();
        return result;
    }
    watch_.Start(plat::MonotonicMs());
    failedHeartbeats_ = 0;
    lostSinceFileTime_ = 0;
    ++reconnects_;
    linked_ = 1;
    return RVC_OK;
}

int CDvrConnection::GetLinkState() const { return failedHeartbeats_.load() < kHeartbeatFailLimit ? 1 : 2; }

bool CDvrConnection::LostSince(SYSTEMTIME* since) const {
    const uint64_t noted = lostSinceFileTime_.load();
    if (GetLinkState() != 2 || noted == 0) return false;
    if (since) *since = plat::FileTimeToSystemTime(noted);
    return true;
}

uint64_t CDvrConnection::LastHeardFileTime() const {
    const uint64_t now = plat::MonotonicMs(), last = std::min(watch_.LastHeardMs(), now);
    return plat::SystemTimeToFileTime(plat::GetLocalTime()) - (now - last) * kFileTimePerMs;
}

void CDvrConnection::WatchLink() {
    if (!linked_.load() || closing_.load()) return;
    const uint64_t now = plat::MonotonicMs();
    if (!watch_.Lost(now)) {
        if (watch_.ProbeDue(now)) Probe(true);
    } else {
        // Quiet too long by the clock. Answers that came while the keep-alive was busy with
        // another station count: look before judging, and ask once more unless a question has
        // gone unanswered long enough already.
        Probe(!watch_.AskedBefore(now - timeouts_.linkProbeAnswer));
    }
    if (watch_.Lost(plat::MonotonicMs()) || failedHeartbeats_.load() >= kHeartbeatFailLimit) NoteLost();
}

// Reads what the station sent while no exchange was under way (late answers, which tell as much
// as the one asked for), and asks, waiting a moment for the answer, when nothing was there. An
// exchange under way asks already.
void CDvrConnection::Probe(bool ask) {
    if (!exchangeLock_.TryEnter()) return;
    int heard = DrainWaiting(control_);
    if (heard < 0 && ask && SendControl(hncs::LiveRequest(hncs::CMD_LIVE_OPEN, kProbeChannel))) {
        watch_.Asked(plat::MonotonicMs());
        pollfd wait{control_.Fd(), POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(timeouts_.linkProbeAnswer)) > 0) heard = DrainWaiting(control_);
    }
    if (heard == 0) watch_.Closed();
    if (heard > 0) watch_.Heard(plat::MonotonicMs());
    exchangeLock_.Leave();
}

// The link is lost: the keep-alive's next step is the reconnect, as after heartbeats that keep
// failing, and the loss is dated by the last sign of life.
void CDvrConnection::NoteLost() {
    int failed = failedHeartbeats_.load();
    while (failed < kHeartbeatFailLimit && !failedHeartbeats_.compare_exchange_weak(failed, kHeartbeatFailLimit)) {
    }
    uint64_t none = 0;
    lostSinceFileTime_.compare_exchange_strong(none, LastHeardFileTime());
}

}  // namespace kvl
