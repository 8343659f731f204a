#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Recbase.h"
#include "rec/ControlGate.h"
#include "rec/LoginThrottle.h"
#include "rec/NetEnvironment.h"
#include "rec/NetListener.h"
#include "rec/NetSession.h"
#include "rec/NetUserTable.h"
#include "rec/PlaybackSession.h"
#include "rec/RecordPaths.h"
#include "rec/TransportLink.h"

namespace rec {

struct NetServerSettings {
    std::string indexFolder = kDefaultIndexFolder;  // the day index files, Windows form
    uint32_t bindAddress = 0;                       // network order; 0 = any
    uint32_t loginTimeoutMs = 10000;   // a connection must log in within this
    // A new connection waits outside the session slots until it has sent its login request,
    // for at most this long (and at most loginTimeoutMs).
    uint32_t loginRequestTimeoutMs = 3000;
    uint32_t idleTimeoutMs = 30000;    // a logged-in connection silent this long is closed
    // Refused logins are answered late, later with each failure, and locked out after many.
    LoginThrottleSettings throttle;
    // Connections that have not logged in yet: at most this many from one address; at most this
    // many waiting for their login request, and from one /24; and session slots held by them,
    // for addresses that have not logged in before (the other slots are kept for those that
    // have). When room runs out a newcomer takes the place of a waiting connection under at
    // least as much pressure as itself (see SlotAdmission.cpp), whatever its age.
    int maxPendingPerAddress = 4;
    int maxWaiting = 64;
    int maxWaitingPerSubnet = 32;
    int maxPending = 12;
    // Connections turned away for want of room are said once per flood, and once more when
    // none was for this long.
    uint32_t floodQuietMs = 60000;
    // A transport connection is paired only with a login at most this old, once per login. The
    // viewer opens it within milliseconds of reading its answer; the rest is for the network's
    // round trips.
    uint32_t transportPairWindowMs = 1500;
    // A viewer asking for a playback while every worker is busy, and holding fewer than its
    // share, waits at most this long for a worker that another viewer's playback yields to it.
    uint32_t playbackYieldWaitMs = 3000;
    // The clock of the login throttle and the transport pairing window (tests step it).
    std::function<uint64_t()> clock;
    uint32_t controlSendTimeoutMs = 1000;
    TransportLimits transport;
    // Called with each playback wait before it is slept; returning false skips the sleep (tests).
    // cancel turns true when that playback is asked to stop.
    std::function<bool(int32_t playbackId, uint32_t waitMs, const std::atomic<bool>& cancel)> paceObserver;
};

// The server for remote viewers: the control and transport listeners, sixteen sessions, eight
// playbacks, the network users and the live fan-out. Built once per engine.
class NetServer : public LiveSink, private PlaybackHost, private SessionHost {
public:
    // What a login turned away for want of room is told to wait before it tries again.
    static constexpr int32_t kNoRoomRetrySeconds = 2;

    explicit NetServer(NetEngine& engine, NetServerSettings settings = {});
    ~NetServer() override;
    NetServer(const NetServer&) = delete;
    NetServer& operator=(const NetServer&) = delete;

    // KvlNetSetPort: used at the next Start (0 picks a free port; see the bound ports).
    void SetPorts(int transportPort, int controlPort);
    // KvlNetSetEdition: at most the first four bytes up to the NUL.
    void SetEdition(const char* edition);
    NetUserTable& Users() { return users_; }
    // KvlRegisterPtzCallBack.
    void SetPtzCallBack(KvlPtzCallBack fn, void* user);

    // KvlNetServerStart: sessions and playbacks waiting, then both listeners. Starting again
    // after Stop works, on the same ports. False (said on standard error and as a log event)
    // when a thread could not be created; nothing is left running then, and Start may be
    // called again.
    bool Start();
    // KvlNetServerStop: listeners, then every connection and playback; returns promptly.
    void Stop();
    bool Running() const { return running_; }
    uint16_t BoundControlPort() const { return control_.BoundPort(); }
    uint16_t BoundTransportPort() const { return transport_.BoundPort(); }

    // Which stream of a channel feeds its viewers (the main stream unless the channel runs
    // the network sub-stream). Pictures of the other stream are not sent.
    void SetLiveStream(int channel, LiveStream stream);
    bool IsWatched(int channel, LiveStream stream) const override;
    bool IsChannelWatched(int channel) const;
    // Queues the picture for every session watching the channel; never blocks. Pictures longer
    // than 65,536 bytes are not sent.
    void SendLive(int channel, LiveStream stream, const uint8_t* picture, size_t length) override;

    // For tests and the benchmark.
    int SessionsInUse();
    // Connections that have not logged in yet: waiting for their login request, or in a slot.
    int ConnectionsWaiting();
    int PlaybacksBusy();
    // Logins waiting for their turn to have a slowed name's password checked.
    size_t LoginsWaitingTurn() { return throttle_.WaitingLogins(); }
    int TransportsConnected();
    // Receives that delivered a request, and control connections ended, since construction. A
    // request counts once received, before its answer goes out; one that ends its connection
    // counts a moment before the connection does.
    uint64_t RequestsReceived() const { return requestsReceived_; }
    uint64_t ConnectionsEnded() const { return connectionsEnded_; }
    uint64_t LivePacketsDropped();

private:
    friend class ControlGate;
    enum class GateDecision { Admit, Replace, Refuse };
    enum class Placement { Placed, Waits };
    static constexpr size_t kMaxKnownAddresses = 256;

    // Books a listener's port trouble: one line on standard error and KVL_LOG_NET_PORT.
    NetListener::PortReporter PortStateReporter(const char* role);
    void AcceptControl(plat::Socket socket, const plat::Ipv4Endpoint& peer);
    void AcceptTransport(plat::Socket socket, const plat::Ipv4Endpoint& peer);
    // For the gate's thread (SlotAdmission.cpp). Whether a new connection may wait in the gate,
    // or in the place of the entry `victim`.
    GateDecision AdmitToGate(const std::vector<GateEntry>& entries, const plat::Ipv4Endpoint& peer, size_t& victim);
    // Sorts the indices of entries with their login request into the order they take slots.
    void OrderByLeastPressure(const std::vector<GateEntry>& entries, std::vector<size_t>& ready);
    // A session slot for the entry's login request; Waits for one being freed (a waiting session
    // may have been asked to make room for it) until its deadline in the gate.
    Placement PlaceLogin(GateEntry& entry, const std::vector<GateEntry>& entries);
    // Whether the entry's login would wait for the turn of a name whose checks are spaced out.
    bool WouldWaitForTurn(const GateEntry& entry);
    // Addresses that logged in since the server was built (session lock held).
    bool IsKnownAddress(uint32_t address) const;
    void RememberAddress(uint32_t address);
    // A connection was turned away, or replaced, for want of room: the start of a flood is said.
    void NoteTurnedAway(bool forRoom);
    void EndFloodIfQuiet(uint64_t now);
    bool FloodReported();
    void CountEnded() { ++connectionsEnded_; }
    void SetControlSendTimeout(const plat::Socket& socket) const;
    // Answers a login held off with the seconds to wait, without waiting to send it.
    void AnswerHeld(const plat::Socket& socket, int32_t retrySeconds, hncs::LoginHold hold) const;
    // Asks the session of that control connection (if it still has it) to end; a logged-in
    // viewer dropped because it stopped reading its stream is reported.
    void EndConnection(uint64_t connectionId, bool stalled);
    // Who a dropped session was, taken once per session (session lock held); none for a
    // session not logged in or already reported.
    struct DroppedViewer {
        std::string user;
        uint32_t address = 0;
    };
    std::optional<DroppedViewer> TakeDropReport(NetSession& session);
    // One line on standard error and KVL_LOG_NET_DROPPED with that reason (KVL_NET_DROPPED_*).
    void ReportDropped(const DroppedViewer& viewer, int32_t reason);
    void EndSessions();
    // Stop's work, with the start-stop lock held; also undoes a Start that failed part way.
    void HaltLocked();

    // The index of the worker that yields to that connection, asked to yield; none when the
    // share is kept. Called with the playback lock held.
    std::optional<size_t> PlaybackToShare(uint64_t connectionId);
    // The trusted addresses' file trouble: one line on standard error and KVL_LOG_NET_TRUST_FILE.
    void ReportTrustFile(TrustedLogins::Trouble trouble, int error, const std::string& path);

    // SessionHost
    bool Stopping() const override { return !running_; }
    uint64_t Now() const override;
    void CountRequest() override { ++requestsReceived_; }
    LoginVerdict CheckLoginAndMark(NetSession& session, const hncs::Request& request) override;
    std::array<uint8_t, 4> Version() const override;
    PlaybackSession* ClaimPlayback(uint64_t connectionId) override;
    void StopPlayback(uint64_t connectionId, int32_t playbackId) override;
    void CallPtz(int channel, int code, int param1, int param2) override;
    void SessionFellSilent(NetSession& session) override;
    void CloseSession(NetSession& session) override;

    // PlaybackHost
    bool SendPlaybackPacket(uint64_t connectionId, const StreamPacketRef& packet,
                            const std::atomic<bool>& cancel) override;
    bool PacePlayback(int32_t playbackId, uint32_t waitMs, const std::atomic<bool>& cancel) override;

    NetEngine& engine_;
    const NetServerSettings settings_;
    NetUserTable users_;
    std::atomic<uint32_t> edition_{0};  // four bytes, first in the low byte
    std::atomic<int> transportPort_{0};
    std::atomic<int> controlPort_{0};

    std::mutex ptzLock_;
    KvlPtzCallBack ptzCallBack_ = nullptr;
    void* ptzUser_ = nullptr;

    LoginThrottle throttle_;

    std::mutex sessionsLock_;
    std::array<std::unique_ptr<NetSession>, hncs::kMaxConnections> sessions_;
    uint64_t nextConnectionId_ = 1;
    uint64_t nextLoginOrder_ = 1;
    std::vector<uint32_t> knownAddresses_;  // most recent last

    std::mutex playbacksLock_;
    std::array<std::unique_ptr<PlaybackSession>, hncs::kMaxPlaybacks> playbacks_;
    std::array<uint64_t, hncs::kMaxPlaybacks> claimOrder_{};  // larger: claimed more recently
    uint64_t nextClaimOrder_ = 1;

    std::array<std::atomic<int32_t>, hncs::kMaxLiveChannels> liveStream_{};

    std::mutex floodLock_;
    bool flooded_ = false;
    uint64_t lastTurnedAwayMs_ = 0;

    NetListener control_;
    NetListener transport_;
    ControlGate gate_;
    std::mutex startStopLock_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> requestsReceived_{0};
    std::atomic<uint64_t> connectionsEnded_{0};
};

}  // namespace rec
