#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// An auto-reset event, created non-signalled: Set wakes one waiter, or the next one to wait;
// several Sets before a Wait coalesce into one wake-up.
class AutoEvent {
public:
    void Set();
    void Reset();
    // Returns true when signalled, false when the time ran out.
    bool Wait(uint32_t milliseconds = kInfinite);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace plat
