// Records every channel of the virtual board through the whole engine in real time, then reads
// every record file back and reports, per channel, the seconds that hold no picture.
//
//   bench_endtoend [seconds] [channels] [folder]
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Recbase.h"
#include "codec/PictureHeader.h"
#include "plat/SystemTime.h"
#include "plat/Thread.h"
#include "plat/fs/DriveMap.h"
#include "plat/vboard/VirtualBoard.h"
#include "BenchSupport.h"
#include "fmt/AviFile.h"

namespace fs = std::filesystem;

namespace {

// Puts picture times and the run's start and end on one scale, so they can be compared as plain
// integers: 10:02:05 becomes (10 * 60 + 2) * 60 + 5 = 36125.
int SecondOfDay(const SYSTEMTIME& t) { return (t.wHour * 60 + t.wMinute) * 60 + t.wSecond; }

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int requested = argc > 2 ? std::atoi(argv[2]) : 16;
    const fs::path root = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "dvr-bench-endtoend";
    // The count returned here, not the one requested, sizes the vectors and bounds the loops
    // below. Zero ends the run before anything is measured.
    const int channels = bench::StartEngineOnVirtualBoard(root, requested);
    if (channels == 0) return 1;
    bench::RecordEveryChannel(channels);
    // Read once recording has been set up, and again before the channels close, so neither
    // start-up nor shutdown counts towards the CPU figure.
    const double cpuStart = bench::ProcessCpuSeconds();
    const SYSTEMTIME start = plat::GetLocalTime();
    plat::SleepMs(static_cast<unsigned>(seconds) * 1000);
    const SYSTEMTIME end = plat::GetLocalTime();
    const double cpu = bench::ProcessCpuSeconds() - cpuStart;
    // The channels close before capture stops and the engine goes down, and the files are read
    // only after that.
    for (int c = 0; c < channels; ++c) (void)KvlCloseChannel(c);
    (void)KvlStopCapture();
    (void)KvlUninitGlobal();

    // Seconds fully inside the run, per channel, that have coded pictures in the files.
    std::vector<std::set<int>> covered(static_cast<size_t>(channels));
    std::vector<int> pictures(static_cast<size_t>(channels));
    int files = 0, unreadable = 0;
    std::vector<uint8_t> chunk(1 << 20);
    for (const auto& entry : fs::recursive_directory_iterator(root / "C")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".avi") continue;
        ++files;
        const std::string name = entry.path().stem().string();
        // The last two characters of the stem are the channel number counted from one: a stem
        // ending in 07 belongs to index 6.
        const int channel = std::atoi(name.substr(name.size() - 2).c_str()) - 1;
        rec::AviFile file;
        if (!file.Open(entry.path().string(), rec::AviFile::kRead, 0, 0, 0, 0, 0, SYSTEMTIME{})) {
            ++unreadable;
            continue;
        }
        for (uint32_t i = 0; i < file.EntryCount(); ++i) {
            int kind = 0;
            uint32_t value = 0;
            if (!file.SeekEntry(i, kind, value) || kind != rec::AviFile::kVideoEntry) continue;
            const int32_t length = file.ReadChunk(chunk.data(), static_cast<uint32_t>(chunk.size()));
            // A chunk no longer than a time code picture holds no coded picture, so its second
            // stays uncovered. The comparison is signed, so a negative length is dropped too.
            if (length <= static_cast<int32_t>(codec::kTimeCodePictureSize)) continue;
            // The second comes from the picture's own header. The set keeps it once, however many
            // pictures share it.
            covered[static_cast<size_t>(channel)].insert(SecondOfDay(codec::ReadPictureTime(chunk.data())));
            ++pictures[static_cast<size_t>(channel)];
        }
    }
    // Starts from the first channel's count, since a minimum started at zero would stay there.
    int missing = 0, lowest = pictures.empty() ? 0 : pictures[0];
    for (int c = 0; c < channels; ++c) {
        // The first and last seconds are only partly inside the run and are left out: from
        // 10:00:05 to 10:01:05, the seconds 10:00:06 to 10:01:04 are checked, 59 in all.
        for (int s = SecondOfDay(start) + 1; s < SecondOfDay(end); ++s) {
            if (!covered[static_cast<size_t>(c)].count(s)) ++missing;
        }
        lowest = std::min(lowest, pictures[static_cast<size_t>(c)]);
    }
    std::printf("endtoend: %d channels recorded %d s into %d files (%d unreadable)\n", channels, seconds, files,
                unreadable);
    std::printf("endtoend: %d seconds without pictures over all channels; at least %d pictures per channel "
                "(%.1f per second)\n",
                missing, lowest, static_cast<double>(lowest) / seconds);
    std::printf("endtoend: %.0f%% of one core for capture, coding and recording\n", 100.0 * cpu / seconds);
    // Removes the whole folder, also one named on the command line and also after a run with gaps.
    fs::remove_all(root);
    return missing == 0 && unreadable == 0 ? 0 : 2;
}
