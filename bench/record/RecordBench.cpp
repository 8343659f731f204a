// 16 PAL channels of moving pictures through thinning, encoding and recording into real record
// files, on a manual clock: reports the pictures per second sustained against the 400 a second
// that 16 channels deliver in real time, once without and once with the record files flushed
// to the disk, and what the flushing costs.
//
// dvr_record_bench [seconds] [folder] [rounds]: the rounds alternate between the two, and the
// least recording thread CPU of each is compared. The folder (default $TMPDIR or /tmp) should be on the
// disk that is to be measured; flushing into a memory file system costs nothing.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "plat/SystemTime.h"
#include "plat/fs/DriveMap.h"
#include "rec/ChannelRecorder.h"
#include "rec/EngineValues.h"
#include "rec/StorageManager.h"
#include "testkit/SyntheticScene.h"

namespace {

constexpr int kChannels = 16;
constexpr int kPerSecond = 25;

struct Round {
    double wallSeconds = 0;
    double pipelineCpuSeconds = 0;  // the recording thread alone
    uint64_t pictures = 0;
    uint64_t bytes = 0;
    rec::RecordFlusher::Statistics flushes;
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Round Record(const std::string& parent, int seconds, bool flush,
             const std::vector<std::vector<uint8_t>>& pictures) {
    std::string pattern = parent + "/record_bench_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("record bench folder");
        std::exit(1);
    }
    const std::string base = pattern;
    std::filesystem::create_directories(base + "/INDEX");
    std::filesystem::create_directories(base + "/driveC");
    plat::fs::SetWorkingFolder(base);
    plat::fs::SetDriveMap({{'C', {base + "/driveC", std::nullopt}}});
    SYSTEMTIME start{2009, 3, 1, 16, 10, 0, 0, 0};
    plat::ManualClock clock(start);
    plat::SetLocalClock(&clock);
    Round round;
    {
        rec::StorageSettings settings;
        settings.flushRecordFiles = flush;
        rec::StorageManager storage(settings, [](int, const void*, int) {});
        const int on = 1;
        storage.EnableDrives("C", &on, 1);
        storage.RefreshFreeSpace();
        std::vector<uint8_t> audio(320, 0x80);

        std::vector<std::unique_ptr<rec::ChannelRecorder>> recorders;
        for (int ch = 0; ch < kChannels; ++ch) {
            recorders.push_back(std::make_unique<rec::ChannelRecorder>(ch, storage));
            recorders.back()->EnableAudioRecord(true);
            recorders.back()->OnCaptureStart();
        }
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = ThreadCpuSeconds();
        for (int i = 0; i < seconds * kPerSecond; ++i) {
            clock.AdvanceMs(1000 / kPerSecond);
            const auto& picture = pictures[static_cast<size_t>(i % kPerSecond)];
            for (auto& r : recorders) {
                r->OnPicture({picture.data(), 352, 288, true, audio.data(), static_cast<int>(audio.size())});
                ++round.pictures;
            }
        }
        for (auto& r : recorders) r->OnCaptureStop();
        round.pipelineCpuSeconds = ThreadCpuSeconds() - cpu0;
        // Done only when the files are on the disk.
        storage.WaitForFlushes();
        round.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        round.flushes = storage.FlushTotals();
    }
    for (auto& e : std::filesystem::recursive_directory_iterator(base + "/driveC"))
        if (e.is_regular_file()) round.bytes += e.file_size();
    plat::SetLocalClock(nullptr);
    plat::fs::SetWorkingFolder(".");
    std::filesystem::remove_all(base);
    return round;
}

void Print(const char* what, const Round& r, int seconds) {
    std::printf("%s: %llu pictures in %.2f s (%.0f pictures/s = %.2f x real time), recording thread CPU %.2f s, "
                "%.1f MB\n",
                what, static_cast<unsigned long long>(r.pictures), r.wallSeconds, r.pictures / r.wallSeconds,
                r.pictures / r.wallSeconds / (kChannels * kPerSecond), r.pipelineCpuSeconds, r.bytes / 1048576.0);
    if (r.flushes.flushes > 0) {
        std::printf("  %llu flushes (%.1f per recorded second, %llu failed), %.1f ms in them, %.2f ms each on "
                    "the flusher thread\n",
                    static_cast<unsigned long long>(r.flushes.flushes),
                    static_cast<double>(r.flushes.flushes) / seconds,
                    static_cast<unsigned long long>(r.flushes.failures), r.flushes.nanoseconds / 1e6,
                    r.flushes.nanoseconds / 1e6 / static_cast<double>(r.flushes.flushes));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = argc > 2 ? argv[2] : (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: dvr_record_bench [seconds] [folder] [rounds]\n");
        return 2;
    }
    rec::Engine().SetStandard(1);
    // Pre-rendered pictures so that the benchmark measures the pipeline, not the scene.
    testkit::SyntheticScene scene(352, 288);
    std::vector<std::vector<uint8_t>> pictures;
    for (int n = 0; n < kPerSecond; ++n) pictures.push_back(scene.Render(n));

    std::printf("record pipeline: %d PAL channels x %d s of pictures on one thread, into %s (best of %d rounds)\n",
                kChannels, seconds, parent.c_str(), argc > 3 ? std::max(1, std::atoi(argv[3])) : 3);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    // Alternating rounds, so that outside load falls on both alike; the least CPU of each counts.
    Round plain, flushed;
    for (int n = 0; n < rounds; ++n) {
        const Round a = Record(parent, seconds, false, pictures);
        const Round b = Record(parent, seconds, true, pictures);
        if (n == 0 || a.pipelineCpuSeconds < plain.pipelineCpuSeconds) plain = a;
        if (n == 0 || b.pipelineCpuSeconds < flushed.pipelineCpuSeconds) flushed = b;
    }
    Print("  without flushing", plain, seconds);
    Print("  with flushing   ", flushed, seconds);
    std::printf("  cost of flushing: recording thread CPU x %.3f, wall time x %.3f (with flushing: until the last flush is done)\n",
                flushed.pipelineCpuSeconds / plain.pipelineCpuSeconds, flushed.wallSeconds / plain.wallSeconds);
    return 0;
}
