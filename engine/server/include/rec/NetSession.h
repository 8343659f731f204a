#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "plat/Socket.h"
#include "fmt/HncsProtocol.h"
#include "fmt/RequestFramer.h"
#include "rec/TransportLink.h"
#include "rec/Worker.h"

namespace rec {

class NetServer;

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
// The fields below the worker are guarded by the server's session lock; the live flags are
// atomic so capture threads read them without it. Only the session's own thread closes its
// control socket; other threads only shut it down.
class NetSession : public Worker {
public:
    NetSession(NetServer& server, int index) : server_(server), index_(index) {}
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

    NetServer& server_;
    const int index_;

    // Guarded by the server's session lock.
    SessionState state_ = SessionState::Free;
    uint64_t connectionId_ = 0;  // unique per accepted connection
    uint64_t attachedAtMs_ = 0;  // the server clock when the connection took this slot
    uint64_t loginOrder_ = 0;    // larger: logged in more recently
    uint64_t loginAtMs_ = 0;     // the server clock at the accepted login
    uint64_t pairedAtMs_ = 0;    // the server clock when its transport connection was paired
    bool doubtful_ = false;      // ended because its pairing was in doubt (booked once)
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
