#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "plat/Socket.h"
#include "fmt/HncsProtocol.h"
#include "fmt/RequestFramer.h"
#include "rec/NetEnvironment.h"
#include "rec/TransportLink.h"
#include "rec/Worker.h"

namespace rec {

class NetServer;
class NetSession;
class PlaybackSession;

// What a session asks of the server that holds its slot.
class SessionHost {
public:
    // What a login is answered. Unknown names are answered as wrong passwords, so the answer
    // tells no stranger which names exist; the event log keeps the difference. A login held
    // off (its address locked, or its name's checks spaced out past the viewer's patience) is
    // answered LOGIN_DISABLED with the seconds to wait; no login is closed unanswered.
    struct LoginVerdict {
        int32_t result = 0;       // the answer's result
        uint32_t delayMs = 0;     // the wait before a refusal is answered
        int32_t retrySeconds = 0; // with LOGIN_DISABLED: 0 a disabled user, else a refusal for now
        hncs::LoginHold hold = hncs::HOLD_ADDRESS_LOCKED;
    };

    virtual ~SessionHost() = default;
    // The server is stopping: the session ends, and its waits are cut short.
    virtual bool Stopping() const = 0;
    // The server's clock, which the login and idle deadlines are kept by (tests step it).
    virtual uint64_t Now() const = 0;
    // A request was received; counted before it is served.
    virtual void CountRequest() = 0;
    // Checks the session's login request; an accepted session is marked logged in before it is
    // answered.
    virtual LoginVerdict CheckLoginAndMark(NetSession& session, const hncs::Request& request) = 0;
    // The edition bytes a login answer carries.
    virtual std::array<uint8_t, 4> Version() const = 0;
    // A free playback worker for that connection; when none is free, one that a viewer holding
    // more than its share yields; null when none.
    virtual PlaybackSession* ClaimPlayback(uint64_t connectionId) = 0;
    // Stops that connection's playback of that id.
    virtual void StopPlayback(uint64_t connectionId, int32_t playbackId) = 0;
    // Hands a camera command to the station's PTZ callback, when one is registered.
    virtual void CallPtz(int channel, int code, int param1, int param2) = 0;
    // A logged-in session heard nothing for the idle time and ends: the viewer is reported
    // dropped, as one whose stream stalls is.
    virtual void SessionFellSilent(NetSession& session) = 0;
    // Ends the session's connection: its playbacks stop, its sockets close, its slot is free.
    // Idempotent.
    virtual void CloseSession(NetSession& session) = 0;
};

// The server's settings a session works by.
struct SessionSettings {
    std::string indexFolder;      // the day index files searched, Windows form
    uint32_t loginTimeoutMs = 0;  // a connection must log in within this of taking its slot
    uint32_t idleTimeoutMs = 0;   // a logged-in connection silent this long is closed
};

// Where a session slot is: Free; Attached to a connection that has not logged in; CheckingLogin
// while its first login is checked (or its refusal delayed); LoggedIn; Paired once the login has
// had its one transport connection.
enum class SessionState { Free, Attached, CheckingLogin, LoggedIn, Paired };

// One viewer's control connection, served on its own worker: receives of at most 128 bytes, cut
// into requests by their sizes (see RequestFramer). Requests other than login and heartbeat are
// served only after an accepted login. A connection takes its slot from the control gate with its
// login request already read; one that does not log in in time, or falls silent, is closed, so
// idle connections cannot keep the sixteen slots from other viewers.
//
// The fields below the worker are guarded by the server's session lock (fieldsLock); the live
// flags are atomic so capture threads read them without it. Only the session's own thread closes
// its control socket; other threads only shut it down.
class NetSession : public Worker {
public:
    NetSession(SessionHost& host, NetEngine& engine, std::mutex& fieldsLock, SessionSettings settings, int index)
        : host_(host), engine_(engine), fieldsLock_(fieldsLock), settings_(std::move(settings)), index_(index) {}
    ~NetSession() override { Stop(); }

    bool Watches(int channel) const {
        return channel >= 0 && channel < hncs::kMaxLiveChannels && (liveMask_.load() >> channel) & 1u;
    }

protected:
    void Run() override;

private:
    friend class NetServer;

    // Back to Free with every field cleared; the caller has taken the sockets to close them.
    void Reset();
    // Free -> Attached: takes the connection accepted at nowMs.
    void Attach(plat::Socket socket, const plat::Ipv4Endpoint& peer, uint64_t connectionId, uint64_t nowMs);
    // The login request read before the connection took the slot, and what was received with it.
    void TakeLogin(const hncs::RequestFramer& framer, const hncs::Request& login);
    bool InUse() const { return state_ != SessionState::Free; }
    bool LoggedIn() const { return state_ == SessionState::LoggedIn || state_ == SessionState::Paired; }
    // Attached or checking its first login: a connection still to prove itself.
    bool Waiting() const { return state_ == SessionState::Attached || state_ == SessionState::CheckingLogin; }
    // Asked to end to make room for a newcomer, or the server stops: waits are cut short.
    bool Ending() const;
    int LiveChannelCount() const;  // channels with live flags: the engine's, at most 32

    void ReceiveLoop();
    // False when the connection is to end after the request.
    bool Dispatch(const hncs::Request& request);
    bool Login(const hncs::Request& request);
    void LiveOpen(const hncs::Request& request);
    void LiveClose(const hncs::Request& request);
    void Search(const hncs::Request& request);
    void OpenPlayback(const hncs::Request& request);
    void StopPlayback(const hncs::Request& request);
    void Ptz(const hncs::Request& request);
    // False when the answer could not be sent.
    bool Answer(const hncs::Message& message);

    SessionHost& host_;
    NetEngine& engine_;
    std::mutex& fieldsLock_;
    const SessionSettings settings_;
    const int index_;

    // Guarded by the server's session lock.
    SessionState state_ = SessionState::Free;
    uint64_t connectionId_ = 0;  // unique per accepted connection
    uint64_t attachedAtMs_ = 0;  // the server clock when the connection took this slot
    uint64_t loginOrder_ = 0;    // larger: logged in more recently
    uint64_t loginAtMs_ = 0;     // the server clock at the accepted login
    uint64_t pairedAtMs_ = 0;    // the server clock when its transport connection was paired
    bool doubtful_ = false;      // ended because its pairing was in doubt (booked once)
    bool dropReported_ = false;  // reported dropped (stalled or silent): once per session
    plat::Ipv4Endpoint peer_;
    std::string user_;  // the name it logged in with
    plat::Ipv4Endpoint transportPeer_;
    std::shared_ptr<TransportLink> link_;
    hncs::RequestFramer framer_;
    hncs::Request pendingLogin_;
    bool loginPending_ = false;
    std::atomic<bool> ending_{false};
    std::atomic<bool> awaitingTurn_{false};  // its login waits for a slowed name's turn

    plat::Socket control_;  // read by the session thread only; closed by it only
    std::atomic<uint32_t> liveMask_{0};
};

}  // namespace rec
