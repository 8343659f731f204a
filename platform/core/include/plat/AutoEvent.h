#pragma once
#include <atomic>
#include <cstdint>

namespace plat {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// An auto-reset event, created non-signalled: Set wakes one waiter, or the next one to wait;
// several Sets before a Wait coalesce into one wake-up. Built on one futex word, so a wait that
// blocks costs one system call, and a Set one call only when a thread waits.
class AutoEvent {
public:
    void Set();
    void Reset();
    // Returns true when signalled, false when the time ran out.
    bool Wait(uint32_t milliseconds = kInfinite);

private:
    bool TryTake();

    std::atomic<uint32_t> signalled_{0};  // the futex word: 1 while set
    std::atomic<uint32_t> waiters_{0};    // threads in Wait that may block
};

}  // namespace plat
