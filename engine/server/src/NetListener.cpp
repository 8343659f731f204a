#include "rec/NetListener.h"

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

}  // namespace rec
