#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "plat/Socket.h"
#include "rec/Worker.h"

namespace rec {

// A TCP listener on its own worker: each pass binds the port and accepts until told to stop.
// A port that cannot be bound is tried again every 10 ms; the reporter hears of it once, and
// once more when the port is bound after all. Every accepted connection goes to the handler,
// which takes the socket or lets it close.
class NetListener : public Worker {
public:
    using Handler = std::function<void(plat::Socket socket, const plat::Ipv4Endpoint& peer)>;
    enum class PortState { CannotBind, BoundAfterAll };
    // error: the errno of the failed bind or listen (0 for BoundAfterAll).
    using PortReporter = std::function<void(PortState state, uint16_t port, int error)>;

    explicit NetListener(Handler handler, PortReporter reporter = {})
        : handler_(std::move(handler)), reporter_(std::move(reporter)) {}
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
    void Report(PortState state, uint16_t port, int error);

    Handler handler_;
    PortReporter reporter_;
    bool bindFailing_ = false;  // the listener thread's: a failure was reported, no bind since
    std::atomic<bool> accepting_{false};
    std::atomic<uint16_t> boundPort_{0};
    uint16_t port_ = 0;
    uint32_t bindAddress_ = 0;
    std::mutex socketLock_;
    plat::Socket listening_;
};

}  // namespace rec
