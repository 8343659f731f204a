#pragma once
#include <atomic>
#include <cstdint>

#include "plat/AutoEvent.h"

namespace kvl {

// What the decode threads tell the render thread about the pictures they publish: how many so
// far, when the last one came, and, while the render thread listens, a wake-up. The render thread
// waits for pictures instead of drawing passes that would show nothing new, and lets a burst of
// them (every camera of a station captured at one instant) come in before it draws, so one pass
// shows them all. Publishing costs a clock read and a few atomic operations; it wakes the render
// thread only while it listens, once, since its event coalesces.
class PictureNews {
public:
    // Decode thread, after it published a picture.
    void Published();
    uint64_t Count() const { return count_.load(std::memory_order_acquire); }
    // Monotonic milliseconds of the last publish (0 before the first).
    uint64_t LastMs() const { return lastMs_.load(std::memory_order_acquire); }

    // Render thread: the event to set at each publish from now on, or null to stop listening.
    // A publish that raced with the change may still set the old event once.
    void Listen(plat::AutoEvent* event) { listener_.store(event, std::memory_order_release); }

private:
    std::atomic<uint64_t> count_{0};
    std::atomic<uint64_t> lastMs_{0};
    std::atomic<plat::AutoEvent*> listener_{nullptr};
};

}  // namespace kvl
