#include "plat/AutoEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "Deadline.h"

namespace plat {
namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is a plain 32-bit word");

uint32_t* Word(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

// Sleeps while the word holds `expected`, until the absolute monotonic deadline (none: for ever).
// Returns false only when the deadline passed.
bool FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec* deadline) {
    const long result = syscall(SYS_futex, Word(word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, deadline,
                                nullptr, FUTEX_BITSET_MATCH_ANY);
    return result == 0 || errno != ETIMEDOUT;
}

void FutexWakeOne(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, Word(word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, 1, nullptr, nullptr, 0);
}

}  // namespace

void AutoEvent::Set() {
    // The waiter counts itself before it looks at the word, so a Set that sees no waiter leaves
    // the word set for the next one to take without a call.
    if (signalled_.exchange(1) == 0 && waiters_.load() != 0) FutexWakeOne(signalled_);
}

void AutoEvent::Reset() { signalled_.store(0); }

bool AutoEvent::TryTake() {
    uint32_t set = 1;
    return signalled_.compare_exchange_strong(set, 0);
}

bool AutoEvent::Wait(uint32_t milliseconds) {
    if (TryTake()) return true;
    if (milliseconds == 0) return false;
    const bool forEver = milliseconds == kInfinite;
    const timespec deadline = forEver ? timespec{} : DeadlineAfter(CLOCK_MONOTONIC, milliseconds);
    waiters_.fetch_add(1);
    bool taken = false;
    for (;;) {
        if (TryTake()) {
            taken = true;
            break;
        }
        // Returns at once when a Set came in between; a wake-up another waiter took first, or
        // a signal, goes round again.
        if (!FutexWait(signalled_, 0, forEver ? nullptr : &deadline)) {
            taken = TryTake();
            break;
        }
    }
    waiters_.fetch_sub(1);
    return taken;
}

}  // namespace plat
