#pragma once
#include <time.h>

#include <cstdint>

namespace plat {

// The moment `milliseconds` from now on `clock`, in the absolute form the timed waits of the
// system (futexes, semaphores) take.
inline timespec DeadlineAfter(clockid_t clock, uint32_t milliseconds) {
    constexpr long kNanosecondsPerSecond = 1000000000L;
    timespec deadline{};
    clock_gettime(clock, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= kNanosecondsPerSecond) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= kNanosecondsPerSecond;
    }
    return deadline;
}

}  // namespace plat
