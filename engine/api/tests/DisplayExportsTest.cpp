#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "EngineFixture.h"
#include "plat/HeadlessVideoWindow.h"
#include "plat/Thread.h"
#include "plat/testing/WaitFor.h"
#include "plat/vboard/BoardInterface.h"
#include "plat/pixels/PictureConvert.h"

namespace {

using enginetest::Board;
using enginetest::EngineTest;

// The test card of a board channel as 32-bit pixels (frame 0: only the counter strip differs).
std::vector<uint8_t> CardPixels(int channel, int width, int height) {
    std::vector<uint8_t> picture;
    EXPECT_TRUE(plat::vboard::ExpectedPicture(0, channel, 0, KVL_STANDARD_PAL, picture));
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    plat::pixels::PictureToRgb32(pixels.data(), width * 4, picture.data(), width, height);
    return pixels;
}

// Mean difference between a cell of the composed window and its card, leaving out the rows of
// the running frame counter. The display stretches the tiles' area less one column and one row
// over the window, so the reference does the same.
double CellDifference(const std::vector<uint8_t>& composed, int windowW, int windowH, int grid, int cell,
                      const std::vector<uint8_t>& card, int cardW, int cardH) {
    const int col = cell % grid, row = cell / grid;
    double sum = 0;
    int n = 0;
    for (int y = 0; y < windowH; y += 3) {
        const int sy = y * (grid * cardH - 1) / windowH - row * cardH;
        if (sy < 0 || sy >= cardH || (sy >= 12 && sy < 28)) continue;
        for (int x = 0; x < windowW; x += 3) {
            const int sx = x * (grid * cardW - 1) / windowW - col * cardW;
            if (sx < 0 || sx >= cardW) continue;
            const uint8_t* a = &composed[(static_cast<size_t>(y) * windowW + x) * 4];
            const uint8_t* b = &card[(static_cast<size_t>(sy) * cardW + sx) * 4];
            sum += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
            ++n;
        }
    }
    return sum / n;
}

TEST_F(EngineTest, EachCellShowsItsChannelInEveryDisplayMode) {
    Init({Board(1, 2, 4)});
    const int w = 352, h = 288;
    std::vector<std::vector<uint8_t>> cards;
    for (int c = 0; c < 4; ++c) cards.push_back(CardPixels(c, w, h));
    plat::HeadlessVideoWindow window(plat::Size{704, 576});
    ASSERT_EQ(KvlSetVideoPreview(0, 0, 0, 0, 0x00640064), KVL_ERR_SET_PREVIEW) << "no display yet";
    ASSERT_EQ(KvlStartCapture(), 0);
    for (int c = 0; c < channels; ++c) ASSERT_EQ(KvlEnableChannel(c, 1), 0);

    for (int mode : {KVL_DISPLAY_YUV, KVL_DISPLAY_RGB, KVL_DISPLAY_OVERLAY1, KVL_DISPLAY_OVERLAY2}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ASSERT_EQ(KvlInitDisplay(&window, mode), 0);
        ASSERT_EQ(KvlSetVideoPreview(0, 0, 0, 0, 0x00640064), 0);
        const int tiles[4] = {2, 0, 3, 1};
        ASSERT_EQ(KvlSetScreenMode(4, tiles), 0);
        EXPECT_EQ(KvlSetScreenMode(6, tiles), KVL_ERR_SET_SCREEN_MODE);
        ASSERT_EQ(KvlStartVideoPreview(), 0);
        const bool overlay = mode <= KVL_DISPLAY_OVERLAY2;
        auto shown = [&] { return overlay ? window.OverlayUpdates() : window.FramesPresented(); };
        const uint64_t before = shown();
        ASSERT_TRUE(plat::testing::WaitFor([&] { return shown() >= before + 5; }, plat::testing::kWaitLimit));
        const std::vector<uint8_t> composed = window.Composed();
        for (int cell = 0; cell < 4; ++cell) {
            // The cell is its channel's card, and clearly not another's.
            double own = 0, closestOther = 1e9;
            for (int c = 0; c < 4; ++c) {
                const double d = CellDifference(composed, 704, 576, 2, cell, cards[static_cast<size_t>(c)], w, h);
                if (c == tiles[cell]) {
                    own = d;
                } else {
                    closestOther = std::min(closestOther, d);
                }
            }
            EXPECT_LT(own, 4.0) << "cell " << cell;
            EXPECT_LT(own * 3, closestOther) << "cell " << cell;
        }
        ASSERT_EQ(KvlStopVideoPreview(), 0);
        ASSERT_EQ(KvlUninitDisplay(), 0);
    }
    EXPECT_EQ(KvlStopCapture(), 0);
}

// Systems of 20 channels or more re-arm their boards' channel control at every layout change,
// refused ones included: a refused layout, or one without tile channels, still re-arms.
TEST_F(EngineTest, EveryScreenModeCallReArmsLargeSystems) {
    Init({Board(1, 3, 16), Board(1, 3, 8)});
    ASSERT_EQ(channels, 24);
    auto rearms = [] {
        int n = 0;
        for (const auto& words : plat::vboard::CommandLog(0))
            if (words.size() > 2 && words[0] == plat::vboard::kCmdChannelControl && words[1] == 5 && words[2] == 3) ++n;
        return n;
    };
    int tiles[25];
    for (int i = 0; i < 25; ++i) tiles[i] = i % 24;
    const int start = rearms();
    EXPECT_EQ(KvlSetScreenMode(4, tiles), KVL_ERR_SET_SCREEN_MODE) << "no display yet";
    EXPECT_EQ(rearms(), start + 1);

    plat::HeadlessVideoWindow window(plat::Size{704, 576});
    ASSERT_EQ(KvlInitDisplay(&window, KVL_DISPLAY_RGB), 0);
    EXPECT_EQ(KvlSetScreenMode(16, tiles), 0);
    EXPECT_EQ(KvlSetScreenMode(6, tiles), KVL_ERR_SET_SCREEN_MODE);
    EXPECT_EQ(KvlSetScreenMode(4, nullptr), KVL_ERR_INVALID_ARG);
    EXPECT_EQ(rearms(), start + 4);
    ASSERT_EQ(KvlUninitDisplay(), 0);
}

}  // namespace
