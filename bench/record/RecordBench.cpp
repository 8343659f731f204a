// 16 PAL channels of moving pictures through thinning, encoding and recording into real record
// files, on a manual clock: reports the pictures per second sustained against the 400 a second
// that 16 channels deliver in real time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "plat/SystemTime.h"
#include "plat/fs/DriveMap.h"
#include "rec/ChannelRecorder.h"
#include "rec/EngineValues.h"
#include "rec/StorageManager.h"
#include "testkit/SyntheticScene.h"

int main(int argc, char** argv) {
    const int channels = 16;
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int perSecond = 25;

    char pattern[] = "/tmp/record_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string base = pattern;
    std::filesystem::create_directories(base + "/INDEX");
    std::filesystem::create_directories(base + "/driveC");
    plat::fs::SetWorkingFolder(base);
    plat::fs::SetDriveMap({{'C', {base + "/driveC", std::nullopt}}});
    rec::Engine().SetStandard(1);
    SYSTEMTIME start{2009, 3, 1, 16, 10, 0, 0, 0};
    plat::ManualClock clock(start);
    plat::SetLocalClock(&clock);
    {
        rec::StorageManager storage(rec::StorageSettings{}, [](int, const void*, int) {});
        const int on = 1;
        storage.EnableDrives("C", &on, 1);
        storage.RefreshFreeSpace();

        // Pre-rendered pictures so that the benchmark measures the pipeline, not the scene.
        testkit::SyntheticScene scene(352, 288);
        std::vector<std::vector<uint8_t>> pictures;
        for (int n = 0; n < perSecond; ++n) pictures.push_back(scene.Render(n));
        std::vector<uint8_t> audio(320, 0x80);

        std::vector<std::unique_ptr<rec::ChannelRecorder>> recorders;
        for (int ch = 0; ch < channels; ++ch) {
            recorders.push_back(std::make_unique<rec::ChannelRecorder>(ch, storage));
            recorders.back()->EnableAudioRecord(true);
            recorders.back()->OnCaptureStart();
        }
        const auto t0 = std::chrono::steady_clock::now();
        uint64_t delivered = 0;
        for (int i = 0; i < seconds * perSecond; ++i) {
            clock.AdvanceMs(1000 / perSecond);
            const auto& picture = pictures[static_cast<size_t>(i % perSecond)];
            for (auto& r : recorders) {
                r->OnPicture({picture.data(), 352, 288, true, audio.data(), static_cast<int>(audio.size())});
                ++delivered;
            }
        }
        for (auto& r : recorders) r->OnCaptureStop();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        uint64_t bytes = 0;
        for (auto& e : std::filesystem::recursive_directory_iterator(base + "/driveC"))
            if (e.is_regular_file()) bytes += e.file_size();
        std::printf("record pipeline: %d PAL channels x %d s of pictures (%llu pictures) in %.2f s on one thread\n",
                    channels, seconds, static_cast<unsigned long long>(delivered), elapsed);
        std::printf("  %.0f pictures/s sustained = %.2f x real time (real time needs %d/s); %.1f MB recorded\n",
                    delivered / elapsed, delivered / elapsed / (channels * perSecond), channels * perSecond,
                    bytes / 1048576.0);
    }
    plat::SetLocalClock(nullptr);
    plat::fs::SetWorkingFolder(".");
    std::filesystem::remove_all(base);
    return 0;
}
