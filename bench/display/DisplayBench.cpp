// Composition cost of the live display: 25 cells of 352 x 288 into a 1440 x 900 window, every
// channel with a new picture each frame, in each display mode. Prints the display thread's CPU
// time per frame and the fraction of one core that 25 frames per second take: the least, median
// and most of a few rounds (the machine is shared; the median is the figure to compare). The overlay
// modes also report the keyed composition a panel does on its own thread for each repaint: its
// layer filled with the colour key, the overlay converted and stretched into it.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "plat/HeadlessVideoWindow.h"
#include "rec/DisplayManager.h"
#include "plat/pixels/PictureConvert.h"

namespace {

constexpr int kW = 352, kH = 288, kChannels = 25, kFramesPerSecond = 25;
constexpr size_t kPictureBytes = kW * kH * 3 / 2;

double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

class BenchChannel : public rec::DisplayChannel {
public:
    explicit BenchChannel(int c) : buffer_(2 * kPictureBytes) {
        for (size_t i = 0; i < buffer_.size(); ++i) buffer_[i] = static_cast<uint8_t>(i * 7 + c * 31);
        std::memset(masks_, 0, sizeof masks_);
    }
    bool DisplayEnabled() const override { return true; }
    bool HasVideo() const override { return true; }
    plat::Lock& PictureLock() override { return lock_; }
    uint32_t PictureWriteCount() const override { return writes_; }
    uint32_t& DisplayReadCount() override { return reads_; }
    plat::pixels::PlanarSource PictureHalf(int half) const override {
        return plat::pixels::EnginePictureSource(buffer_.data() + half * kPictureBytes, kW, kH);
    }
    const rec::VideoMask* VideoMasks() const override { return masks_; }
    void NewPicture() { ++writes_; }

private:
    plat::Lock lock_;
    std::vector<uint8_t> buffer_;
    uint32_t writes_ = 1, reads_ = 0;
    rec::VideoMask masks_[4];
};

class BenchHost : public rec::DisplayHost {
public:
    BenchHost() {
        for (int c = 0; c < kChannels; ++c) channels.push_back(std::make_unique<BenchChannel>(c));
    }
    int DisplayChannelCount() const override { return kChannels; }
    rec::DisplayChannel* GetDisplayChannel(int c) override { return channels[c].get(); }
    std::vector<std::unique_ptr<BenchChannel>> channels;
};

constexpr int kRounds = 5;

struct Spread {
    double least = 0, median = 0, most = 0;
};

// The CPU time per call of `work` in each of kRounds rounds of `calls` calls: least, median, most.
template <typename Work>
Spread SecondsPerCall(int calls, Work work) {
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) {
        const double start = ThreadCpuSeconds();
        for (int i = 0; i < calls; ++i) work();
        rounds.push_back((ThreadCpuSeconds() - start) / calls);
    }
    std::sort(rounds.begin(), rounds.end());
    return {rounds.front(), rounds[rounds.size() / 2], rounds.back()};
}

void PrintCost(const char* mode, const char* what, const Spread& s) {
    std::printf("%-10s %-15s %7.2f %7.2f %7.2f ms/frame, median %5.3f of one core at %d fps\n", mode, what,
                s.least * 1e3, s.median * 1e3, s.most * 1e3, s.median * kFramesPerSecond, kFramesPerSecond);
}

}  // namespace

int main() {
    plat::pixels::BuildYuvTables();
    const char* names[] = {"overlay 0", "overlay 1", "YUV 2", "RGB 3"};
    const int frames = 100;
    const plat::Size client{1440, 900};
    std::printf("display composition: %d cells of %dx%d into %dx%d, %d rounds of %d frames per mode (least, "
                "median, most)\n",
                kChannels, kW, kH, client.width, client.height, kRounds, frames);
    for (int mode = 0; mode <= 3; ++mode) {
        BenchHost host;
        plat::HeadlessVideoWindow window(client);
        rec::DisplayManager display(host, kW, kH);
        if (!display.Init(&window, mode)) {
            std::printf("%s: init failed\n", names[mode]);
            return 1;
        }
        int tiles[25];
        for (int i = 0; i < 25; ++i) tiles[i] = i;
        display.SetScreenMode(25, tiles);
        display.DisplayPass();  // warm up: scratch buffers grow once
        PrintCost(names[mode], "display thread", SecondsPerCall(frames, [&] {
                      for (auto& c : host.channels) c->NewPicture();
                      display.DisplayPass();
                  }));
        if (mode <= 1) {
            const plat::OverlayFrame overlay = window.LastOverlay();
            std::vector<uint32_t> layer(static_cast<size_t>(client.width) * client.height);
            plat::OverlayComposer composer;
            const uint32_t key = plat::PixelOf(plat::MakeColorRef(100, 0, 100));
            PrintCost(names[mode], "window compose", SecondsPerCall(frames / 4, [&] {
                          std::fill(layer.begin(), layer.end(), key);
                          composer.Compose(overlay, reinterpret_cast<uint8_t*>(layer.data()), client.width * 4,
                                           client);
                      }));
        }
    }
    return 0;
}
