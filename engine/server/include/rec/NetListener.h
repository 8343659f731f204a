#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "plat/Socket.h"
#include "rec/Worker.h"

namespace rec {

// A TCP listener on its own worker: each pass binds the port and accepts until told to stop.
// A port that cannot be bound is tried again every 10 ms. Every accepted connection goes to the
// handler, which takes the socket or lets it close.
class NetListener : public Worker {
public:
    using Handler = std::function<void(plat::Socket socket, const plat::Ipv4Endpoint& peer)>;

    explicit NetListener(Handler handler) : handler_(std::move(handler)) {}
    ~NetListener() override { Halt(); }

    // port 0 picks a free port (BoundPort tells which).
    bool Begin(uint16_t port, uint32_t bindAddress);
    // Stops accepting, releases the port and joins the thread; returns promptly.
    void Halt();
    // The port being listened on, 0 while not listening.
    uint16_t BoundPort() const { return boundPort_; }

protected:
    void Run() override;

private:
    Handler handler_;
    std::atomic<bool> accepting_{false};
    std::atomic<uint16_t> boundPort_{0};
    uint16_t port_ = 0;
    uint32_t bindAddress_ = 0;
    std::mutex socketLock_;
    plat::Socket listening_;
};

}  // namespace rec
