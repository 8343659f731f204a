/*
 * Reads the CPU clock of the calling thread alone and reduces repeated timings to their extremes
 * and median.
 */
#include "CpuTimer.h"

#include <algorithm>
#include <ctime>

namespace bench {

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

RoundTimes Summarise(std::vector<double> seconds) {
    if (seconds.empty()) {
        return {};
    }
    std::sort(seconds.begin(), seconds.end());
    const size_t n = seconds.size();
    // An even count averages the middle two: 1, 2, 4, 9 gives 3.
    const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
    return RoundTimes{seconds.front(), median, seconds.back()};
}

}  // namespace bench
