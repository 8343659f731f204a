#include "rec/NetListener.h"

#include <cerrno>

#include "plat/Tcp.h"
#include "plat/Thread.h"

namespace rec {
namespace {
constexpr unsigned kRetryMs = 10;
}

bool NetListener::Begin(uint16_t port, uint32_t bindAddress) {
    Halt();
    port_ = port;
    bindAddress_ = bindAddress;
    bindFailing_ = false;
    accepting_ = true;
    return Start(false);
}

void NetListener::Halt() {
    accepting_ = false;
    {
        std::lock_guard guard(socketLock_);
        listening_.Shutdown();
    }
    Stop();
}

void NetListener::Run() {
    if (!accepting_) return;
    plat::Socket socket = plat::ListenTcp(port_, 16, bindAddress_);
    if (!socket.Valid()) {
        const int error = errno;
        // Another program holding the port keeps viewers from this station: said once, not at
        // every retry.
        if (!bindFailing_) {
            bindFailing_ = true;
            Report(PortState::CannotBind, port_, error);
        }
        plat::SleepMs(kRetryMs);
        return;
    }
    {
        // Published under the lock, so a Halt either sees it (and shuts it down) or came
        // before and cleared the flag, which is looked at here.
        std::lock_guard guard(socketLock_);
        if (!accepting_) return;
        listening_ = std::move(socket);
    }
    boundPort_ = listening_.LocalEndpoint().port;
    if (bindFailing_) {
        bindFailing_ = false;
        Report(PortState::BoundAfterAll, boundPort_, 0);
    }
    while (accepting_) {
        plat::Ipv4Endpoint peer;
        plat::Socket accepted = plat::AcceptTcp(listening_, &peer);
        if (!accepted.Valid()) {
            // Out of descriptors or shut down: no busy loop either way.
            if (accepting_) plat::SleepMs(kRetryMs);
            continue;
        }
        if (!accepting_) break;
        handler_(std::move(accepted), peer);
    }
    boundPort_ = 0;
    plat::Socket closing;
    {
        std::lock_guard guard(socketLock_);
        closing = std::move(listening_);
    }
}

void NetListener::Report(PortState state, uint16_t port, int error) {
    if (reporter_) reporter_(state, port, error);
}

}  // namespace rec
