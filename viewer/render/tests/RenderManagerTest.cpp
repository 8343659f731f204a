#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "channels_testkit/CodedPictures.h"
#include "plat/HeadlessVideoWindow.h"
#include "plat/testing/WaitFor.h"
#include "plat/pixels/PictureConvert.h"
#include "render/RenderManager.h"

namespace kvl {
namespace {

constexpr int kW = kPictureWidth;
constexpr int kH = kPalHeight;
constexpr plat::Size kClient{704, 576};

uint8_t LumaOf(int channel) { return static_cast<uint8_t>(40 + 8 * channel); }

// The 32-bit pixel the engines make of a flat grey picture of that luma.
uint32_t PixelOfLuma(uint8_t luma) {
    std::vector<uint8_t> picture(2 * 2 * 3 / 2, 128);
    std::memset(picture.data(), luma, 4);
    uint8_t out[16];
    plat::pixels::PictureToRgb32(out, 8, picture.data(), 2, 2);
    uint32_t pixel;
    std::memcpy(&pixel, out, 4);
    return pixel & 0x00FFFFFF;
}

uint32_t PixelAt(const std::vector<uint8_t>& frame, int x, int y) {
    uint32_t pixel;
    std::memcpy(&pixel, frame.data() + (static_cast<size_t>(y) * kClient.width + x) * 4, 4);
    return pixel & 0x00FFFFFF;
}

struct OsdCounter {
    int calls = 0;
    static void Draw(void* context, plat::Dc* dc, const plat::Rect* rect) {
        auto* self = static_cast<OsdCounter*>(context);
        ++self->calls;
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(rect->Width(), kClient.width);
    }
};

class RenderTest : public ::testing::TestWithParam<int> {
protected:
    RenderTest() : channels_(kW, kH), render_(channels_, kNormPal), window_(kClient) {
        // Each channel shows a flat grey of its own.
        for (int c = 0; c < RVC_MAX_CHANNELS; ++c) {
            CDecodeChannel* channel = channels_.GetChannel(c);
            plat::ScopedLock guard(channel->PictureLock());
            std::memset(const_cast<uint8_t*>(channel->DisplayPicture()), LumaOf(c), static_cast<size_t>(kW) * kH);
        }
    }

    // Expects tile i of a grid of `grid` to show channel map[i] (black for a negative entry).
    void ExpectTiles(int grid, const std::vector<int>& map) {
        const auto frame = window_.Composed();
        const int cellW = kClient.width / grid, cellH = kClient.height / grid;
        for (int i = 0; i < grid * grid; ++i) {
            const int x = (i % grid) * cellW + cellW / 2, y = (i / grid) * cellH + cellH / 2;
            const uint32_t expected = map[i] >= 0 ? PixelOfLuma(LumaOf(map[i])) : 0u;
            EXPECT_EQ(PixelAt(frame, x, y), expected) << "grid " << grid << " tile " << i;
        }
    }

    static std::vector<int> Identity() {
        std::vector<int> map(25);
        for (int i = 0; i < 25; ++i) map[i] = i;
        return map;
    }

    CChannelTable channels_;
    CRenderManager render_;
    plat::HeadlessVideoWindow window_;
};

TEST_P(RenderTest, ComposesOneFourNineAndSixteenCells) {
    ASSERT_TRUE(render_.InitDisplay(&window_, GetParam(), 16));
    for (int cells : {1, 4, 9, 16}) {
        const auto map = Identity();
        ASSERT_TRUE(render_.SetLayout(cells, map.data())) << cells;
        render_.DrawFrame();
        int grid = 1;
        while (grid * grid < cells) ++grid;
        ExpectTiles(grid, map);
    }
}

TEST_P(RenderTest, CellMapPicksChannelsAndEmptyTilesAreBlack) {
    ASSERT_TRUE(render_.InitDisplay(&window_, GetParam(), 16));
    const std::vector<int> map = {3, -1, 0, 7};
    ASSERT_TRUE(render_.SetLayout(4, map.data()));
    render_.DrawFrame();
    ExpectTiles(2, map);
    // Entries beyond the channel table show as empty tiles too.
    const std::vector<int> outside = {25, 1000, 2, -5};
    ASSERT_TRUE(render_.SetLayout(4, outside.data()));
    render_.DrawFrame();
    ExpectTiles(2, {-1, -1, 2, -1});
}

TEST_P(RenderTest, RefusedLayoutsKeepTheOldOne) {
    ASSERT_TRUE(render_.InitDisplay(&window_, GetParam(), 9));
    const auto map = Identity();
    ASSERT_TRUE(render_.SetLayout(4, map.data()));
    EXPECT_FALSE(render_.SetLayout(6, map.data()));
    // A grid larger than the display was prepared for would draw outside its surfaces.
    EXPECT_FALSE(render_.SetLayout(16, map.data()));
    EXPECT_TRUE(render_.SetLayout(9, map.data()));
    EXPECT_FALSE(render_.SetLayout(25, map.data()));
    render_.DrawFrame();
    ExpectTiles(3, map);
}

TEST_P(RenderTest, DisplayThatCannotHoldTheCellsIsRefused) {
    render_.SetSurfaceLimit(4 * kW);
    EXPECT_FALSE(render_.InitDisplay(&window_, GetParam(), 25));
    EXPECT_EQ(render_.Engine(), nullptr);
    EXPECT_TRUE(render_.InitDisplay(&window_, GetParam(), 16));
    render_.ExitDisplay();
    render_.ExitDisplay();  // releasing twice is harmless
    render_.DrawFrame();    // and drawing without a display does nothing
}

TEST_P(RenderTest, OnScreenDisplayRunsEverySecondOverlayFrameAndEveryOffscreenFrame) {
    OsdCounter osd;
    render_.SetDrawCallback(&OsdCounter::Draw, &osd);
    ASSERT_TRUE(render_.InitDisplay(&window_, GetParam(), 4));
    for (int i = 0; i < 6; ++i) render_.DrawFrame();
    EXPECT_EQ(osd.calls, GetParam() == kVideoModeOverlay ? 3 : 6);
}

TEST_P(RenderTest, RenderThreadDrawsUntilStopped) {
    ASSERT_TRUE(render_.InitDisplay(&window_, GetParam(), 4));
    const auto map = Identity();
    ASSERT_TRUE(render_.SetLayout(4, map.data()));
    ASSERT_TRUE(render_.StartRender());
    // Passes go on without pictures; the frame is shown once, since nothing changes after it.
    EXPECT_TRUE(plat::testing::WaitFor([&] { return render_.Engine()->FrameCount() >= 3; }, plat::testing::kWaitLimit));
    render_.StopRender();
    EXPECT_FALSE(render_.RenderRunning());
    EXPECT_EQ(window_.FramesPresented() + window_.OverlayUpdates(), 1u);
    ExpectTiles(2, map);
}

// A pass that would show what the window shows already is neither drawn nor shown; every change a
// pass can see (a new picture, a channel's reset to black, the layout, the on-screen display)
// shows a frame again, and the window then holds what drawing every tile gives.
TEST_P(RenderTest, PassesThatWouldShowNothingNewShowNoFrame) {
    struct Labels {
        int selected = 0;
        static void Draw(void* context, plat::Dc* dc, const plat::Rect*) {
            const int cell = static_cast<Labels*>(context)->selected;
            dc->Rectangle(10 + 50 * cell, 10, 40 + 50 * cell, 40);
        }
    } labels;
    render_.SetDrawCallback(&Labels::Draw, &labels);
    ASSERT_TRUE(render_.InitDisplay(&window_, GetParam(), 4));
    const auto map = Identity();
    ASSERT_TRUE(render_.SetLayout(4, map.data()));
    const auto frames = [this] { return window_.FramesPresented() + window_.OverlayUpdates(); };
    render_.DrawFrame();
    ASSERT_EQ(frames(), 1u);
    for (int i = 0; i < 4; ++i) render_.DrawFrame();
    EXPECT_EQ(frames(), 1u);
    EXPECT_EQ(render_.Engine()->FrameCount(), 5u);

    const auto pictures = testing::CodeScene(kW, kH, 1);
    CDecodeChannel& channel = *channels_.GetChannel(2);
    ASSERT_TRUE(channel.Bind(0, 2, kModeLive, nullptr));
    const auto packet = testing::StreamPacket(2, STREAM_LIVE, pictures[0]);
    channel.PushPacket(packet.data(), packet.data() + kStreamHeadSize, static_cast<int32_t>(pictures[0].size()));
    channel.DecodeRound();
    render_.DrawFrame();
    EXPECT_EQ(frames(), 2u);
    render_.DrawFrame();
    render_.DrawFrame();
    EXPECT_EQ(frames(), 2u);

    channel.Reset();  // back to its idle picture, which the fixture made its grey
    render_.DrawFrame();
    EXPECT_EQ(frames(), 3u);
    ExpectTiles(2, {0, 1, 2, 3});

    labels.selected = 1;
    for (int i = 0; i < 2; ++i) render_.DrawFrame();  // the overlay's display is taken every second pass
    EXPECT_EQ(frames(), 4u);

    const std::vector<int> swapped = {3, 2, 1, 0};
    ASSERT_TRUE(render_.SetLayout(4, swapped.data()));
    render_.DrawFrame();
    EXPECT_EQ(frames(), 5u);
    ExpectTiles(2, swapped);
}

// The count of shown pictures (what the viewer's live-view bench divides its CPU by) counts each
// decoded picture the passes drew once: not the passes, and not pictures replaced before a pass.
TEST_P(RenderTest, CountsEachDecodedPictureItDrewOnceAndKeepsTheCountInTheNamedFile) {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("kvl-shown-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam())))
                                 .string();
    ::setenv(ShownPictureFile::kVariable, file.c_str(), 1);
    CRenderManager render(channels_, kNormPal);
    ::unsetenv(ShownPictureFile::kVariable);
    ASSERT_TRUE(render.InitDisplay(&window_, GetParam(), 4));
    const auto map = Identity();
    ASSERT_TRUE(render.SetLayout(4, map.data()));
    const auto pictures = testing::CodeScene(kW, kH, 3);
    CDecodeChannel& channel = *channels_.GetChannel(1);
    ASSERT_TRUE(channel.Bind(0, 1, kModeLive, nullptr));
    const auto publish = [&](const std::vector<uint8_t>& picture) {
        const auto packet = testing::StreamPacket(1, STREAM_LIVE, picture);
        channel.PushPacket(packet.data(), packet.data() + kStreamHeadSize, static_cast<int32_t>(picture.size()));
        channel.DecodeRound();
    };
    uint64_t inFile = 99;
    render.DrawFrame();
    EXPECT_EQ(render.PicturesShown(), 0u);
    ASSERT_TRUE(ShownPictureFile::Read(file, inFile));
    EXPECT_EQ(inFile, 0u);
    publish(pictures[0]);
    render.DrawFrame();
    render.DrawFrame();
    EXPECT_EQ(render.PicturesShown(), 1u);
    publish(pictures[1]);
    publish(pictures[2]);  // replaces picture 1 before any pass drew it
    render.DrawFrame();
    publish(pictures[3]);
    render.DrawFrame();
    render.DrawFrame();
    EXPECT_EQ(render.PicturesShown(), 3u);
    ASSERT_TRUE(ShownPictureFile::Read(file, inFile));
    EXPECT_EQ(inFile, 3u);
    std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Engines, RenderTest, ::testing::Values(kVideoModeOverlay, kVideoModeOffscreen),
                         [](const auto& info) { return info.param == kVideoModeOverlay ? "Overlay" : "Offscreen"; });

}  // namespace
}  // namespace kvl
