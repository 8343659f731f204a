#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "plat/Socket.h"
#include "rec/HncsProtocol.h"
#include "rec/TransportLink.h"
#include "rec/Worker.h"

namespace rec {

class NetServer;

// One viewer's control connection, served on its own worker: receives of at most 128 bytes, cut
// into requests by their sizes (see RequestFramer). Requests other than login and heartbeat are
// served only after an accepted login. A connection that does not log in in time, or falls
// silent, is closed, so idle connections cannot keep the sixteen slots from other viewers.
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
    bool inUse_ = false;
    bool loggedIn_ = false;
    uint64_t connectionId_ = 0;  // unique per accepted connection
    uint64_t loginOrder_ = 0;    // larger: logged in more recently
    uint64_t loginAtMs_ = 0;     // the server clock at the accepted login
    bool loginBusy_ = false;     // a login is being checked or its refusal is being delayed
    bool transportPaired_ = false;  // this login has had its one transport connection
    plat::Ipv4Endpoint peer_;
    std::string user_;  // the name it logged in with
    plat::Ipv4Endpoint transportPeer_;
    std::shared_ptr<TransportLink> link_;
    uint64_t attachedAtMs_ = 0;

    plat::Socket control_;  // read by the session thread only; closed by it only
    std::atomic<uint32_t> liveMask_{0};
};

}  // namespace rec
