#pragma once
// What the engine benchmarks share: CPU clocks and recording every channel of the virtual board.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Recbase.h"
#include "plat/fs/DriveMap.h"
#include "plat/vboard/VirtualBoard.h"

namespace bench {

// A figure measured on an engine that did not do what it was told is no figure: the failed call
// is named and the bench ends. The stops at the end of a run are let go with (void).
inline void Require(const char* call, int code) {
    if (code == 0) return;
    std::fprintf(stderr, "%s failed (%d)\n", call, code);
    std::exit(1);
}
#define BENCH_REQUIRE(call) ::bench::Require(#call, (call))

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
    BENCH_REQUIRE(KvlEnableDrives("C", &on, 1));
    BENCH_REQUIRE(KvlStartCapture());
    int rates[24];
    std::fill(rates, rates + 24, 25);
    for (int c = 0; c < channels; ++c) {
        BENCH_REQUIRE(KvlSetVideoFrameRate(c, rates));
        BENCH_REQUIRE(KvlEnableRecordAudio(c, 1));
        BENCH_REQUIRE(KvlEnableScheduleRecord(c, 0, KVL_RECORD_NORMAL));
        BENCH_REQUIRE(KvlEnableChannel(c, 1));
        BENCH_REQUIRE(KvlOpenChannel(c, 0));
    }
}

// A fresh working folder at root with drive C in it, and the engine started on one virtual
// board of `requested` channels with moving pictures (they cost the encoder most). Returns the
// channel count, 0 when the engine did not start.
inline int StartEngineOnVirtualBoard(const std::filesystem::path& root, int requested) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "INDEX");
    std::filesystem::create_directories(root / "C");
    plat::fs::SetWorkingFolder(root.string());
    plat::fs::SetDriveMap({{'C', {(root / "C").string(), std::nullopt}}});
    setenv("DVR_AUDIO_SINK", "none", 0);
    plat::vboard::DriverConfig config;
    plat::vboard::BoardConfig board;
    board.channels = requested;
    board.motion = true;
    config.boards = {board};
    plat::vboard::Configure(config);
    if (KvlInitGlobal(KVL_STANDARD_PAL, nullptr, nullptr) != 0) return 0;
    int channels = 0;
    BENCH_REQUIRE(KvlGetChannels(&channels));
    return channels;
}

}  // namespace bench
