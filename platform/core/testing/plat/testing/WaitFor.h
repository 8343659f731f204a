#pragma once
// For tests: waits for a state instead of for a time. The deadline is a generous safety limit
// that turns a hang into a failed expectation, never a timing check: a loaded machine may take
// most of it. Use with ASSERT_TRUE (or EXPECT_TRUE where the test can go on).
#include <chrono>
#include <functional>
#include <thread>

namespace plat::testing {

// A limit for waits on work that should take well under a second: generous enough for a
// sanitised build on a loaded two-core machine, short of the test runner's own time-out.
inline constexpr std::chrono::milliseconds kWaitLimit{30000};

// True as soon as `condition` holds; false when it still does not hold at the deadline. The
// condition is asked again every `poll`: lengthen it for checks that cost (a child process, a
// database read).
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
                    std::chrono::milliseconds poll = std::chrono::milliseconds(2))
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace plat::testing
