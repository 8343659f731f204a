#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "FakeChannels.h"
#include "plat/HeadlessVideoWindow.h"
#include "plat/SystemTime.h"
#include "plat/testing/WaitFor.h"
#include "rec/DisplayManager.h"

namespace {

using namespace testing_display;

constexpr int kModes[] = {rec::kDisplayOverlay1, rec::kDisplayOverlay2, rec::kDisplayYuv, rec::kDisplayRgb};

uint32_t At(const std::vector<uint8_t>& bgrx, int width, int x, int y) {
    uint32_t p;
    std::memcpy(&p, bgrx.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
    return p & 0x00FFFFFFu;
}

std::vector<uint8_t> ChannelPicture(int c) {
    return SolidPicture(static_cast<uint8_t>(20 + 9 * c), static_cast<uint8_t>(240 - 8 * c),
                        static_cast<uint8_t>((c * 53) % 200 + 30));
}

// A display of `channels` fake channels, each showing its own colour, in a headless window.
struct Rig {
    FakeHost host;
    plat::HeadlessVideoWindow window;
    rec::DisplayManager display;
    std::vector<std::vector<uint8_t>> pictures;

    Rig(int channels, plat::Size client, int mode) : host(channels), window(client, {1920, 1600}),
                                                     display(host, kW, kH) {
        for (int c = 0; c < channels; ++c) {
            pictures.push_back(ChannelPicture(c));
            host.channels[c]->Deliver(pictures.back());
        }
        EXPECT_TRUE(display.Init(&window, mode));
    }
    uint32_t Expected(int channel) const { return ConvertedPixel(pictures[channel], kW / 2, kH / 2); }
};

// A client area that maps the used tile area one to one (the source is one pixel short).
plat::Size OneToOne(int grid) { return {kW * grid - 1, kH * grid - 1}; }

TEST(Display, EveryLayoutPutsEachChannelInItsCellInEveryMode) {
    for (int grid = 1; grid <= 5; ++grid) {
        const int split = grid * grid;
        std::array<int, 32> tiles{};
        for (int i = 0; i < split; ++i) tiles[i] = (i * 7 + 3) % 25;  // a permutation of the channels
        std::vector<uint8_t> first;
        for (int mode : kModes) {
            Rig rig(25, OneToOne(grid), mode);
            ASSERT_TRUE(rig.display.SetScreenMode(split, tiles.data()));
            rig.display.DisplayPass();
            const auto picture = rig.window.Composed();
            for (int i = 0; i < split; ++i) {
                const int x = (i % grid) * kW + kW / 2, y = (i / grid) * kH + kH / 2;
                EXPECT_EQ(At(picture, OneToOne(grid).width, x, y), rig.Expected(tiles[i]))
                    << "mode " << mode << " split " << split << " tile " << i;
            }
            // All four modes compose exactly the same picture.
            if (first.empty()) {
                first = picture;
            } else {
                EXPECT_TRUE(first == picture) << "mode " << mode << " split " << split;
            }
        }
    }
}

// An engine picture whose every sample differs from its neighbours, so a pixel taken from the
// wrong place or converted with the wrong chroma shows.
std::vector<uint8_t> PatternPicture(int c) {
    std::vector<uint8_t> p(kPictureBytes);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) p[y * kW + x] = static_cast<uint8_t>(x * 3 + y * 7 + c * 41);
    for (size_t i = kW * kH; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i * 13 + c * 29);
    return p;
}

// What the window must show: every tile's picture converted at full size into a grid, then
// stretched nearest-neighbour from the grid's used part (one column and row short) over the
// client area.
std::vector<uint8_t> ReferenceComposition(const std::vector<const std::vector<uint8_t>*>& tiles, int grid,
                                          plat::Size client) {
    const int gw = kW * grid, gh = kH * grid;
    std::vector<uint8_t> canvas(static_cast<size_t>(gw) * gh * 4);
    for (size_t i = 0; i < tiles.size(); ++i) {
        const int column = static_cast<int>(i) % grid, row = static_cast<int>(i) / grid;
        plat::pixels::PictureToRgb32(canvas.data() + (static_cast<size_t>(row) * kH * gw + column * kW) * 4, gw * 4,
                            tiles[i]->data(), kW, kH);
    }
    std::vector<uint8_t> out(static_cast<size_t>(client.width) * client.height * 4);
    for (int y = 0; y < client.height; ++y) {
        const int sy = static_cast<int>(static_cast<int64_t>(y) * (gh - 1) / client.height);
        for (int x = 0; x < client.width; ++x) {
            const int sx = static_cast<int>(static_cast<int64_t>(x) * (gw - 1) / client.width);
            std::memcpy(&out[(static_cast<size_t>(y) * client.width + x) * 4],
                        &canvas[(static_cast<size_t>(sy) * gw + sx) * 4], 4);
        }
    }
    return out;
}

int DifferentPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return -1;
    int wrong = 0;
    for (size_t i = 0; i < a.size() / 4; ++i) {
        const int x = static_cast<int>(i);
        wrong += At(a, 1, x, 0) != At(b, 1, x, 0);
    }
    return wrong;
}

// Shrinking and enlarging at uneven ratios, cells drawn once and then kept, a window resized
// between frames and a picture that changes in one cell only: every mode shows exactly the
// reference composition, and so all four show the same picture.
TEST(Display, EveryModeComposesTheReferencePictureThroughResizesAndKeptCells) {
    const plat::Size sizes[] = {{1000, 700}, {1123, 901}, {517, 389}};
    for (int mode : kModes) {
        Rig rig(9, sizes[0], mode);
        std::vector<std::vector<uint8_t>> pictures;
        for (int c = 0; c < 9; ++c) {
            pictures.push_back(PatternPicture(c));
            // Twice: two pictures after the rig's, so the display goes straight to the newest.
            rig.host.channels[c]->Deliver(pictures.back());
            rig.host.channels[c]->Deliver(pictures.back());
        }
        rig.host.channels[4]->video = false;  // no-signal: drawn once, then left alone
        rig.host.channels[7]->video = false;
        const int tiles[9] = {3, 7, 0, 8, 4, 1, 6, 2, 5};
        ASSERT_TRUE(rig.display.SetScreenMode(9, tiles));
        std::vector<uint8_t> noSignal(rig.display.NoSignalPicture(), rig.display.NoSignalPicture() + kPictureBytes);
        auto expected = [&](plat::Size client) {
            std::vector<const std::vector<uint8_t>*> shown;
            for (int c : tiles) shown.push_back(c == 4 || c == 7 ? &noSignal : &pictures[c]);
            return ReferenceComposition(shown, 3, client);
        };
        for (int step = 0; step < 4; ++step) {
            const plat::Size client = sizes[step % 3];
            if (step > 0) {
                rig.window.SetClientSize(client);
                rig.display.Refresh();  // mode 0 moves its overlay only when refreshed
            }
            if (step == 3) {
                // One channel gets a new picture; the others are drawn again unchanged.
                pictures[8] = PatternPicture(20);
                rig.host.channels[8]->Deliver(pictures[8]);
            }
            rig.display.DisplayPass();
            EXPECT_EQ(DifferentPixels(rig.window.Composed(), expected(client)), 0)
                << "mode " << mode << " step " << step << " " << client.width << "x" << client.height;
        }
    }
}

TEST(Display, NineCellsNumberedBackwards) {
    Rig rig(9, {640, 480}, rec::kDisplayRgb);
    const int tiles[9] = {8, 7, 6, 5, 4, 3, 2, 1, 0};
    ASSERT_TRUE(rig.display.SetScreenMode(9, tiles));
    rig.display.DisplayPass();
    const auto picture = rig.window.Composed();
    EXPECT_EQ(At(picture, 640, 10, 10), rig.Expected(8));
    EXPECT_EQ(At(picture, 640, 630, 470), rig.Expected(0));
}

TEST(Display, FourCellsOnSixteenChannelsStretchTheTopLeftOfTheTileSurface) {
    Rig rig(16, {800, 600}, rec::kDisplayYuv);
    EXPECT_EQ(rig.display.HasRenderer(), true);
    const int tiles[4] = {5, 6, 7, 8};
    ASSERT_TRUE(rig.display.SetScreenMode(4, tiles));
    rig.display.DisplayPass();
    const auto picture = rig.window.Composed();
    EXPECT_EQ(At(picture, 800, 200, 150), rig.Expected(5));
    EXPECT_EQ(At(picture, 800, 600, 150), rig.Expected(6));
    EXPECT_EQ(At(picture, 800, 200, 450), rig.Expected(7));
    EXPECT_EQ(At(picture, 800, 799, 599), rig.Expected(8));
}

TEST(Display, MasksBlankExactlyTheirRectangleInTheLiveViewOnly) {
    for (int mode : kModes) {
        Rig rig(1, OneToOne(1), mode);
        FakeChannel& ch = *rig.host.channels[0];
        ch.masks_[0] = {1, 10, 12, 14, 16};  // even edges: luma and chroma cover the same pixels
        ch.masks_[1] = {1, 100, 40, 160, 80};
        ch.masks_[2] = {0, 0, 0, 352, 288};        // disabled
        ch.masks_[3] = {1, 300, 250, 9000, 9000};  // reaches outside: clamped
        const int tiles[1] = {0};
        ASSERT_TRUE(rig.display.SetScreenMode(1, tiles));
        rig.display.DisplayPass();
        const auto picture = rig.window.Composed();
        const uint32_t colour = rig.Expected(0);
        int wrong = 0;
        for (int y = 0; y < kH - 1; ++y) {
            for (int x = 0; x < kW - 1; ++x) {
                const bool masked = (x >= 10 && x < 14 && y >= 12 && y < 16) ||
                                    (x >= 100 && x < 160 && y >= 40 && y < 80) || (x >= 300 && y >= 250);
                wrong += At(picture, kW - 1, x, y) != (masked ? 0u : colour);
            }
        }
        EXPECT_EQ(wrong, 0) << "mode " << mode;
        // The channel's own picture is untouched.
        EXPECT_EQ(ch.PictureHalf(0).y[12 * ch.PictureHalf(0).lumaPitch + 12], rig.pictures[0][12 * kW + 12]);
    }
}

TEST(Display, LostSignalShowsNoSignalOnceAndEmptyOrDisabledCellsShowNoChannel) {
    Rig rig(4, OneToOne(2), rec::kDisplayRgb);
    std::vector<uint8_t> red(kW * kH * 3), blue(kW * kH * 3), green(kW * kH * 3);
    for (size_t i = 0; i < red.size(); i += 3) {
        red[i] = 255;
        blue[i + 2] = 255;
        green[i + 1] = 255;
    }
    rig.display.SetNoVideoImages(red.data(), blue.data());
    rig.host.channels[1]->video = false;
    rig.host.channels[2]->enabled = false;  // disabled, with signal
    const int tiles[4] = {0, 1, 2, -1};
    ASSERT_TRUE(rig.display.SetScreenMode(4, tiles));
    rig.display.DisplayPass();
    const plat::Size size = OneToOne(2);
    auto cell = [&](const std::vector<uint8_t>& p, int i) {
        return At(p, size.width, (i % 2) * kW + kW / 2, (i / 2) * kH + kH / 2);
    };
    auto picture = rig.window.Composed();
    std::vector<uint8_t> noSignal(kPictureBytes), noChannel(kPictureBytes);
    plat::pixels::Rgb24ToPicture(noSignal.data(), red.data(), kW, kH);
    plat::pixels::Rgb24ToPicture(noChannel.data(), blue.data(), kW, kH);
    EXPECT_EQ(cell(picture, 0), rig.Expected(0));
    EXPECT_EQ(cell(picture, 1), ConvertedPixel(noSignal, 0, 0));
    EXPECT_EQ(cell(picture, 2), ConvertedPixel(noChannel, 0, 0));
    EXPECT_EQ(cell(picture, 3), ConvertedPixel(noChannel, 0, 0));
    // Drawn once: a new no-signal picture does not reach the cell until something marks it.
    rig.display.SetNoVideoImages(green.data(), blue.data());
    rig.display.DisplayPass();
    EXPECT_EQ(cell(rig.window.Composed(), 1), ConvertedPixel(noSignal, 0, 0));
    ASSERT_TRUE(rig.display.SetScreenMode(4, tiles));
    rig.display.DisplayPass();
    std::vector<uint8_t> greenPicture(kPictureBytes);
    plat::pixels::Rgb24ToPicture(greenPicture.data(), green.data(), kW, kH);
    EXPECT_EQ(cell(rig.window.Composed(), 1), ConvertedPixel(greenPicture, 0, 0));
}

TEST(Display, ShowsTheNewestPictureOrTheOneBefore) {
    Rig rig(1, OneToOne(1), rec::kDisplayRgb);
    FakeChannel& ch = *rig.host.channels[0];
    const int tiles[1] = {0};
    ASSERT_TRUE(rig.display.SetScreenMode(1, tiles));
    const auto a = ChannelPicture(3), b = ChannelPicture(4);
    ch.Deliver(a);  // write count 2: the first delivery (the rig's) and a
    ch.Deliver(b);  // 3
    // Read 0, written 3: more than one behind, so straight to the newest.
    rig.display.DisplayPass();
    EXPECT_EQ(ch.DisplayReadCount(), 3u);
    EXPECT_EQ(At(rig.window.Composed(), kW - 1, 5, 5), ConvertedPixel(b, 5, 5));
    ch.Deliver(a);  // 4: one behind, so the next picture in order
    rig.display.DisplayPass();
    EXPECT_EQ(ch.DisplayReadCount(), 4u);
    EXPECT_EQ(At(rig.window.Composed(), kW - 1, 5, 5), ConvertedPixel(a, 5, 5));
    rig.display.DisplayPass();  // caught up: stays on the newest
    EXPECT_EQ(ch.DisplayReadCount(), 4u);
}

struct Drawn {
    int calls = 0;
    plat::Rect area;
    bool transparent = false;
};

void DrawFrame(void* user, plat::Dc** dc, plat::Rect* area) {
    auto* drawn = static_cast<Drawn*>(user);
    ++drawn->calls;
    drawn->area = *area;
    plat::Dc& d = **dc;
    // The background mode is already transparent: text drawn now leaves its background alone.
    d.SetTextColor(plat::MakeColorRef(150, 150, 0));
    d.TextOut(area->left + 10, area->top + 10, "CH1");
    const plat::GdiObject pen = d.CreatePen(plat::PenStyle::Solid, 1, plat::MakeColorRef(172, 172, 172));
    const plat::GdiObject old = d.SelectObject(pen);
    d.SelectObject(d.StockNullBrush());
    d.Rectangle(area->left, area->top, area->right, area->bottom);
    d.SelectObject(old);
    d.DeleteObject(pen);
}

TEST(Display, BackgroundCallbackDrawsOnTheBackSurfaceInOffscreenModesOnly) {
    for (int mode : kModes) {
        Rig rig(4, {500, 400}, mode);
        Drawn drawn;
        rig.display.SetBackgroundCallback(&DrawFrame, &drawn);
        const int tiles[4] = {0, 1, 2, 3};
        ASSERT_TRUE(rig.display.SetScreenMode(4, tiles));
        rig.display.DisplayPass();
        const auto picture = rig.window.Composed();
        if (mode == rec::kDisplayOverlay1 || mode == rec::kDisplayOverlay2) {
            EXPECT_EQ(drawn.calls, 0);
            EXPECT_EQ(At(picture, 500, 0, 0), rig.Expected(0));
            continue;
        }
        EXPECT_EQ(drawn.calls, 1) << mode;
        EXPECT_EQ(drawn.area, (plat::Rect{0, 0, 500, 400}));
        const uint32_t grey = plat::PixelOf(plat::MakeColorRef(172, 172, 172));
        EXPECT_EQ(At(picture, 500, 0, 0), grey);
        EXPECT_EQ(At(picture, 500, 499, 399), grey);
        EXPECT_EQ(At(picture, 500, 250, 0), grey);
        // The label's glyphs in its colour, with the video between their strokes.
        int ink = 0;
        for (int y = 10; y < 26; ++y)
            for (int x = 10; x < 40; ++x) ink += At(picture, 500, x, y) == plat::PixelOf(plat::MakeColorRef(150, 150, 0));
        EXPECT_GT(ink, 20);
        EXPECT_LT(ink, 30 * 16 / 2);
        EXPECT_EQ(At(picture, 500, 100, 100), rig.Expected(0));  // null brush: the video shows
    }
}

TEST(Display, TileChannelsOutsideTheEngineBecomeEmptyCells) {
    Rig rig(4, {400, 300}, rec::kDisplayRgb);
    const int tiles[4] = {0, 99, -5, 3};
    ASSERT_TRUE(rig.display.SetScreenMode(4, tiles));
    EXPECT_FALSE(rig.display.SetScreenMode(6, tiles));
    int split = 0;
    std::array<int, 32> got{};
    rig.display.GetLayout(&split, got.data());
    EXPECT_EQ(split, 4);
    EXPECT_EQ((std::array<int, 4>{got[0], got[1], got[2], got[3]}), (std::array<int, 4>{0, -1, -1, 3}));
    EXPECT_EQ(rig.host.layoutChanges, 2);  // accepted or not, the boards hear of it
}

TEST(Display, LayoutLargerThanTheTileSurfaceDrawsOnlyWhatFits) {
    for (int mode : kModes) {
        Rig rig(1, {300, 200}, mode);
        const int tiles[25] = {};
        EXPECT_TRUE(rig.display.SetScreenMode(25, tiles));
        rig.display.DisplayPass();
        EXPECT_EQ(At(rig.window.Composed(), 300, 299, 199), rig.Expected(0)) << mode;
    }
}

TEST(Display, WithoutRendererLayoutCallsFailSafely) {
    FakeHost host(20);
    rec::DisplayManager display(host, kW, kH);
    int split = -1;
    std::array<int, 32> tiles{};
    display.GetLayout(&split, tiles.data());
    EXPECT_EQ(split, 0);
    EXPECT_FALSE(display.SetScreenMode(4, tiles.data()));
    EXPECT_EQ(host.layoutChanges, 1);
    EXPECT_FALSE(display.SetColourKey(0x123456));
    display.DisplayPass();
    plat::HeadlessVideoWindow window({100, 100});
    EXPECT_FALSE(display.Init(&window, 4));
}

TEST(Display, PauseDrawsNothingAndRestoreRedrawsEverything) {
    for (int mode : kModes) {
        Rig rig(4, {400, 300}, mode);
        rig.host.channels[1]->video = false;
        const int tiles[4] = {0, 1, 2, 3};
        ASSERT_TRUE(rig.display.SetScreenMode(4, tiles));
        rig.display.DisplayPass();
        const uint64_t frames = rig.window.FramesPresented(), overlays = rig.window.OverlayUpdates();
        rig.display.Pause();
        rig.display.DisplayPass();
        EXPECT_EQ(rig.window.FramesPresented(), frames);
        EXPECT_EQ(rig.window.OverlayUpdates(), overlays);
        rig.display.Restore();
        rig.display.Refresh();
        rig.display.DisplayPass();
        const auto picture = rig.window.Composed();
        // The no-signal cell was drawn again into the new surfaces.
        EXPECT_EQ(At(picture, 400, 300, 75), 0u) << mode;
        EXPECT_EQ(At(picture, 400, 100, 75), rig.Expected(0)) << mode;
    }
}

TEST(Display, ReleaseLeavesNothingToDrawWith) {
    for (int mode : kModes) {
        Rig rig(4, {400, 300}, mode);
        const int tiles[4] = {0, 1, 2, 3};
        rig.display.Release();
        const uint64_t frames = rig.window.FramesPresented(), overlays = rig.window.OverlayUpdates();
        EXPECT_TRUE(rig.display.SetScreenMode(4, tiles));
        EXPECT_TRUE(rig.display.SetColourKey(0x00010203));
        rig.display.Restore();
        rig.display.Refresh();
        rig.display.DisplayPass();
        EXPECT_EQ(rig.window.FramesPresented(), frames);
        EXPECT_EQ(rig.window.OverlayUpdates(), overlays);
    }
}

// A headless window that can stop offering direct frames, as the station's panel does before its
// window is bound or while it is blacked out.
class SwitchableWindow : public plat::HeadlessVideoWindow {
public:
    using HeadlessVideoWindow::HeadlessVideoWindow;
    plat::FrameCanvas BeginDirectFrame(plat::Size size) override {
        return offerDirect ? HeadlessVideoWindow::BeginDirectFrame(size) : plat::FrameCanvas{};
    }
    bool offerDirect = true;
};

// Mode 3 composes either into the window's own buffer or on the back surface; the screen shows
// the same either way, frame after frame: the drawing over the frame once (not piled up over the
// last frame's), a cell without signal kept as it was first drawn, and after a switch between
// the two ways the cells the other way had kept.
TEST(Display, DirectFramesShowWhatTheBackSurfaceShows) {
    constexpr int kChannels = 9;
    FakeHost directHost(kChannels), backHost(kChannels);
    SwitchableWindow directWindow({700, 500}, {1920, 1600}), backWindow({700, 500}, {1920, 1600});
    backWindow.offerDirect = false;
    rec::DisplayManager direct(directHost, kW, kH), back(backHost, kW, kH);
    ASSERT_TRUE(direct.Init(&directWindow, rec::kDisplayRgb));
    ASSERT_TRUE(back.Init(&backWindow, rec::kDisplayRgb));
    Drawn directDrawn, backDrawn;
    direct.SetBackgroundCallback(&DrawFrame, &directDrawn);
    back.SetBackgroundCallback(&DrawFrame, &backDrawn);
    std::vector<uint8_t> red(kW * kH * 3, 0), green(kW * kH * 3, 0);
    for (size_t i = 0; i < red.size(); i += 3) {
        red[i] = 255;
        green[i + 1] = 255;
    }
    const int tiles[9] = {0, 1, 2, 3, 4, 5, 6, 7, -1};
    for (auto* d : {&direct, &back}) {
        d->SetNoVideoImages(red.data(), red.data());
        ASSERT_TRUE(d->SetScreenMode(9, tiles));
    }
    for (auto* h : {&directHost, &backHost}) h->channels[4]->video = false;
    for (int frame = 0; frame < 8; ++frame) {
        for (int c = 0; c < kChannels; ++c) {
            const std::vector<uint8_t> picture = PatternPicture(c + frame);
            directHost.channels[c]->Deliver(picture);
            backHost.channels[c]->Deliver(picture);
        }
        // A later no-signal picture does not reach the kept cell.
        if (frame == 2) {
            direct.SetNoVideoImages(green.data(), red.data());
            back.SetNoVideoImages(green.data(), red.data());
        }
        // Frames 4 and 5 go the other way, then direct frames again.
        directWindow.offerDirect = frame < 4 || frame > 5;
        direct.DisplayPass();
        back.DisplayPass();
        EXPECT_EQ(DifferentPixels(directWindow.Composed(), backWindow.Composed()), 0) << "frame " << frame;
    }
    EXPECT_EQ(directDrawn.calls, 8);
}

TEST(Display, TheWorkerDrawsAFramePerWake) {
    Rig rig(4, {400, 300}, rec::kDisplayRgb);
    const int tiles[4] = {0, 1, 2, 3};
    ASSERT_TRUE(rig.display.SetScreenMode(4, tiles));
    ASSERT_TRUE(rig.display.Start(true));
    rig.display.Wake();
    EXPECT_TRUE(plat::testing::WaitFor([&] { return rig.window.FramesPresented() != 0; }, plat::testing::kWaitLimit));
    rig.display.Stop();
    EXPECT_GE(rig.window.FramesPresented(), 1u);
    EXPECT_EQ(At(rig.window.Composed(), 400, 100, 75), rig.Expected(0));
}

}  // namespace
