// 16 PAL channels of moving pictures through thinning, encoding and recording into real record
// files, on a manual clock: reports the pictures per second sustained against the 400 a second
// that 16 channels deliver in real time, once without and once with the record files flushed
// to the disk, and what the flushing costs.
//
// First it measures the pixel moves each picture takes on its way from the board's buffer into
// the encoder, with the engine's own code: the frame thread's take and unpack into one of the
// channel's picture slots, which the encoder codes in place (no copy follows). Beside it, in the
// same rounds, the floor: a plain memcpy of the picture's bytes from buffers like the board's.
// Thread CPU time per picture, least, median and most over the rounds.
//
// dvr_record_bench [seconds] [folder] [rounds]: the rounds alternate between the two; each round
// is printed, then the least, median and most recording thread CPU of each and of their ratio
// within a round; a last round records with flushing at the cameras' own pace, for the flushes a
// running station makes (each channel's second flushed as it is written) and how long a written
// second waits for the disk. The folder (default $TMPDIR or /tmp) should be on the
// disk that is to be measured; flushing into a memory file system costs nothing.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plat/CpuFeatures.h"
#include "plat/SystemTime.h"
#include "plat/fs/DriveMap.h"
#include "plat/vboard/BoardInterface.h"
#include "rec/BoardUnpack.h"
#include "rec/CaptureChannel.h"
#include "rec/CaptureHost.h"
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

// paced: the pictures come at the cameras' own pace, as they do in a running station, so that
// the flushes are those of real recording (one per channel and second); otherwise they come
// as fast as the pipeline takes them and flush requests join while one waits.
Round Record(const std::string& parent, int seconds, bool flush,
             const std::vector<std::vector<uint8_t>>& pictures, bool paced = false) {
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
            if (paced) std::this_thread::sleep_until(t0 + std::chrono::milliseconds(i * 1000 / kPerSecond));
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

// The board's 4:1:1 layout of an engine picture: groups of six bytes Y0 U Y1 V Y2 Y3.
std::vector<uint8_t> PackFourOneOne(const std::vector<uint8_t>& picture, int width, int height) {
    std::vector<uint8_t> packed(static_cast<size_t>(width) * height * 3 / 2);
    const uint8_t* u = picture.data() + width * height;
    const uint8_t* v = u + (width / 2) * (height / 2);
    for (int line = 0; line < height; ++line) {
        uint8_t* out = packed.data() + static_cast<size_t>(line) * width * 3 / 2;
        const uint8_t* y = picture.data() + static_cast<size_t>(line) * width;
        for (int g = 0; g < width / 4; ++g) {
            const size_t c = static_cast<size_t>(line / 2) * (width / 2) + 2 * g;
            const uint8_t group[6] = {y[4 * g], u[c], y[4 * g + 1], v[c], y[4 * g + 2], y[4 * g + 3]};
            std::copy(group, group + 6, out + 6 * g);
        }
    }
    return packed;
}

struct Spread {
    double least = 0, median = 0, most = 0;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// The pixel moves of kChannels channels for `pictures` pictures each, in `rounds` rounds.
void MeasurePixelMoves(const std::vector<std::vector<uint8_t>>& pictures, int rounds, int picturesPerRound) {
    namespace vb = plat::vboard;
    constexpr int kWidth = 352, kHeight = 288;
    constexpr size_t kPictureBytes = static_cast<size_t>(kWidth) * kHeight * 3 / 2;
    struct Host : rec::CaptureHost {} host;
    struct Channel {
        std::vector<uint8_t> area;  // the board's frame area: four buffers and the status words
        std::unique_ptr<rec::CaptureChannel> capture;
        std::vector<uint8_t> floorSource;  // four buffers like the board's, for the floor
        std::vector<uint8_t> floorTargets;  // two pictures, written in turn
    };
    std::vector<Channel> channels(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        Channel& ch = channels[static_cast<size_t>(c)];
        ch.area.assign(vb::kFrameAreaStride, 0);
        ch.capture = std::make_unique<rec::CaptureChannel>(c, host);
        ch.capture->AttachBoard(nullptr, 0, ch.area.data(), 2);
        ch.floorSource.assign(4 * vb::kFrameBufferOffset[1], 0);
        ch.floorTargets.assign(2 * kPictureBytes, 0);
        for (uint32_t b = 0; b < 4; ++b) {
            const std::vector<uint8_t> packed =
                PackFourOneOne(pictures[(static_cast<size_t>(c) * 4 + b) % pictures.size()], kWidth, kHeight);
            vb::CopyToShared(ch.area.data() + vb::kFrameBufferOffset[b], packed.data(), packed.size());
            std::copy(packed.begin(), packed.end(), ch.floorSource.begin() + vb::kFrameBufferOffset[b]);
        }
    }
    auto timed = [](double& total, auto&& work) {
        const double t0 = ThreadCpuSeconds();
        work();
        total += ThreadCpuSeconds() - t0;
    };
    std::vector<double> unpack, floor, ratio;
    uint64_t dropped = 0;
    for (int round = 0; round < rounds; ++round) {
        double unpackSeconds = 0, floorSeconds = 0;
        for (int i = 0; i < picturesPerRound; ++i) {
            const uint32_t buffer = static_cast<uint32_t>(i) & vb::kStatusBufferMask;
            // The frame thread takes every channel's new picture into a free slot, which the
            // capture pass then hands to the encoder as it is.
            for (Channel& ch : channels) {
                const uint32_t status = buffer | vb::kStatusReady;
                vb::PublishWord(vb::WordAt(ch.area.data(), vb::kStatusWordOffset), status);
                timed(unpackSeconds, [&] { dropped += ch.capture->ConvertFrame(status) ? 0 : 1; });
            }
            for (Channel& ch : channels) {
                timed(floorSeconds, [&] {
                    std::memcpy(ch.floorTargets.data() + (i % 2) * kPictureBytes,
                                ch.floorSource.data() + vb::kFrameBufferOffset[buffer], kPictureBytes);
                });
            }
        }
        const double perPicture = 1e6 / (static_cast<double>(picturesPerRound) * kChannels);
        unpack.push_back(unpackSeconds * perPicture);
        floor.push_back(floorSeconds * perPicture);
        ratio.push_back(unpackSeconds / floorSeconds);
    }
    auto line = [](const char* what, const Spread& s) {
        std::printf("    %-44s %7.2f %7.2f %7.2f us\n", what, s.least, s.median, s.most);
    };
    std::printf("pixel moves per picture, %d channels %dx%d, unpack routines \"%s\", %d rounds of %d pictures a "
                "channel (thread CPU; least, median, most):\n",
                kChannels, kWidth, kHeight, rec::BoardUnpack().name, rounds, picturesPerRound);
    line("take and unpack into the coding picture", SpreadOf(unpack));
    std::printf("    (no copy into the coding picture follows: the encoder codes the slot in place)\n");
    line("floor: memcpy of the picture's bytes", SpreadOf(floor));
    const Spread r = SpreadOf(ratio);
    std::printf("    way into the encoder / floor: %.2f %.2f %.2f (least, median, most of the rounds)\n", r.least,
                r.median, r.most);
    if (dropped > 0) std::printf("    (%llu pictures dropped as rewritten: the figures are not valid)\n",
                                 static_cast<unsigned long long>(dropped));
}

void Print(const char* what, const Round& r, int seconds) {
    std::printf("%s: %llu pictures in %.2f s (%.0f pictures/s = %.2f x real time), recording thread CPU %.2f s, "
                "%.1f MB\n",
                what, static_cast<unsigned long long>(r.pictures), r.wallSeconds, r.pictures / r.wallSeconds,
                r.pictures / r.wallSeconds / (kChannels * kPerSecond), r.pipelineCpuSeconds, r.bytes / 1048576.0);
    if (r.flushes.flushes > 0) {
        const auto& f = r.flushes;
        std::printf("  %llu flushes asked for (%.1f per recorded second: one per channel and second written, one more "
                    "per file closed), %llu done (the others joined a waiting one), %llu failed\n",
                    static_cast<unsigned long long>(f.requests), static_cast<double>(f.requests) / seconds,
                    static_cast<unsigned long long>(f.flushes), static_cast<unsigned long long>(f.failures));
        std::printf("  %.1f ms in the flushes on the flusher thread, %.2f ms each; a written second was on the disk "
                    "%.1f ms after it was written on average, %.1f ms at most\n",
                    f.nanoseconds / 1e6, f.nanoseconds / 1e6 / static_cast<double>(f.flushes),
                    f.waitNanoseconds / 1e6 / static_cast<double>(f.flushes), f.longestWaitNanoseconds / 1e6);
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

    MeasurePixelMoves(pictures, std::max(5, argc > 3 ? std::atoi(argv[3]) : 5), 100);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    std::printf("record pipeline: %d PAL channels x %d s of pictures on one thread, into %s (%d rounds)\n",
                kChannels, seconds, parent.c_str(), rounds);
    // Alternating rounds, so that outside load falls on both alike; the median round of each is
    // shown whole, and the cost of flushing is taken within each round.
    std::vector<Round> plain, flushed;
    std::vector<double> plainCpu, flushedCpu, cpuRatio, wallRatio;
    for (int n = 0; n < rounds; ++n) {
        plain.push_back(Record(parent, seconds, false, pictures));
        flushed.push_back(Record(parent, seconds, true, pictures));
        plainCpu.push_back(plain.back().pipelineCpuSeconds);
        flushedCpu.push_back(flushed.back().pipelineCpuSeconds);
        cpuRatio.push_back(flushed.back().pipelineCpuSeconds / plain.back().pipelineCpuSeconds);
        wallRatio.push_back(flushed.back().wallSeconds / plain.back().wallSeconds);
    }
    const auto medianRound = [](std::vector<Round> r) {
        std::sort(r.begin(), r.end(),
                  [](const Round& a, const Round& b) { return a.pipelineCpuSeconds < b.pipelineCpuSeconds; });
        return r[r.size() / 2];
    };
    Print("  without flushing (median round)", medianRound(plain), seconds);
    Print("  with flushing (median round)   ", medianRound(flushed), seconds);
    const Spread p = SpreadOf(plainCpu), f = SpreadOf(flushedCpu), c = SpreadOf(cpuRatio), w = SpreadOf(wallRatio);
    std::printf("  recording thread CPU, least, median, most: without flushing %.2f %.2f %.2f s, with flushing "
                "%.2f %.2f %.2f s\n",
                p.least, p.median, p.most, f.least, f.median, f.most);
    std::printf("  cost of flushing within a round, least, median, most: recording thread CPU x %.3f %.3f %.3f, "
                "wall time x %.3f %.3f %.3f (with flushing: until the last flush is done)\n",
                c.least, c.median, c.most, w.least, w.median, w.most);
    // At the cameras' pace: the flushes a running station makes, and how long a second waits.
    const Round live = Record(parent, seconds, true, pictures, true);
    Print("  with flushing, at the cameras' pace", live, seconds);
    return 0;
}
