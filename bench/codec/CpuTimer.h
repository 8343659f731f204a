#pragma once
// CPU time of the calling thread, and the min, median and max of repeated measurements.
#include <vector>

namespace bench {

double ThreadCpuSeconds();

struct RoundTimes {
    double min = 0;
    double median = 0;
    double max = 0;
};
RoundTimes Summarise(std::vector<double> seconds);

}  // namespace bench
