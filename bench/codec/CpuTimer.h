#pragma once
// CPU time of the calling thread, and the min and median of repeated measurements.
#include <vector>

namespace bench {

double ThreadCpuSeconds();

struct RoundTimes {
    double min = 0;
    double median = 0;
};
RoundTimes Summarise(std::vector<double> seconds);

}  // namespace bench
