// Measures what the capture path delivers: pictures per second per channel as the frame
// counters of the virtual board's test cards advance, and the processor time the engine spends
// to unpack and hand out every channel.
//
//   bench_capture [seconds] [standard 0|1] [channels]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Recbase.h"
#include "plat/SystemTime.h"
#include "plat/Thread.h"
#include "plat/vboard/VirtualBoard.h"
#include "BenchSupport.h"

int main(int argc, char** argv) {
    // Missing arguments fall back to three seconds, PAL and 16 channels.
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 3;
    const int standard = argc > 2 ? std::atoi(argv[2]) : KVL_STANDARD_PAL;
    const int requested = argc > 3 ? std::atoi(argv[3]) : 16;

    plat::vboard::DriverConfig config;
    plat::vboard::BoardConfig board;
    board.channels = requested;
    config.boards = {board};
    plat::vboard::Configure(config);
    if (KvlInitGlobal(standard, nullptr, nullptr) != 0) return 1;
    // The channel count is read back from the engine and used from here on in place of the
    // requested one.
    int channels = 0, width = 0, height = 0;
    BENCH_REQUIRE(KvlGetChannels(&channels));
    BENCH_REQUIRE(KvlGetVideoSize(&width, &height));
    BENCH_REQUIRE(KvlStartCapture());
    // Gives capture half a second to run before the first counters are read.
    plat::SleepMs(500);

    // Packed 4:2:0 takes one and a half bytes per sample position, so 352x288 needs 152064 bytes;
    // one buffer serves all channels in turn.
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3 / 2);
    auto frameOf = [&](int channel) {
        uint32_t frame = 0;
        BENCH_REQUIRE(KvlGetYUVData(channel, picture.data()));
        plat::vboard::ReadFrameCounter(picture.data(), width, frame);
        return frame;
    };
    std::vector<uint32_t> first(static_cast<size_t>(channels));
    const uint64_t start = plat::MonotonicMs();
    // This clock covers all threads of the process, so work on several threads adds up and the
    // share of one core can pass 100%.
    const double cpuStart = bench::ProcessCpuSeconds();
    for (int c = 0; c < channels; ++c) first[static_cast<size_t>(c)] = frameOf(c);
    plat::SleepMs(static_cast<unsigned>(seconds) * 1000);
    // Both clocks are read before the closing counters are fetched, so those last reads cost
    // nothing in the figures.
    const double elapsed = static_cast<double>(plat::MonotonicMs() - start) / 1000.0;
    const double cpu = bench::ProcessCpuSeconds() - cpuStart;
    double lowest = 1e9, highest = 0;
    for (int c = 0; c < channels; ++c) {
        // The counters subtract as unsigned 32-bit values, so a wrap between the two reads still
        // gives the right distance. An advance of 75 over 3.0 s is 25 pictures per second.
        const double rate = (frameOf(c) - first[static_cast<size_t>(c)]) / elapsed;
        lowest = rate < lowest ? rate : lowest;
        highest = rate > highest ? rate : highest;
    }
    (void)KvlStopCapture();
    (void)KvlUninitGlobal();
    std::printf("capture: %d channels %dx%d over %.1f s: %.2f to %.2f pictures/s per channel (nominal %d)\n",
                channels, width, height, elapsed, lowest, highest, standard == KVL_STANDARD_PAL ? 25 : 30);
    std::printf("capture: %.1f%% of one core for the board driver and the engine's capture path\n",
                100.0 * cpu / elapsed);
    return 0;
}
