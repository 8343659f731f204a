#pragma once
// What the engine benchmarks share: CPU clocks and recording every channel of the virtual board.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>

#include "Recbase.h"

namespace bench {

inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Drive C on, capture started, and every channel recording normally at 25 pictures a second
// with its audio, as the station runs them.
inline void RecordEveryChannel(int channels) {
    const int on = 1;
    KvlEnableDrives("C", &on, 1);
    KvlStartCapture();
    int rates[24];
    std::fill(rates, rates + 24, 25);
    for (int c = 0; c < channels; ++c) {
        KvlSetVideoFrameRate(c, rates);
        KvlEnableRecordAudio(c, 1);
        KvlEnableScheduleRecord(c, 0, KVL_RECORD_NORMAL);
        KvlEnableChannel(c, 1);
        KvlOpenChannel(c, 0);
    }
}

}  // namespace bench
