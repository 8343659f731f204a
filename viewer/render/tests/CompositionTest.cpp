// The display engines compose each frame straight into the window's pixels. What the window
// shows must be what the surface-based composition shows: for the overlay mode, the tiles copied
// into a YV12 overlay, keyed in under the on-screen display drawn over the colour key; for the
// off-screen mode, the tiles converted into a 32-bit tile surface, stretched into the back
// surface with the display drawn over it. Both are rebuilt here from the same pictures and
// compared pixel for pixel with the engines' frames.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "plat/HeadlessVideoWindow.h"
#include "plat/pixels/PictureConvert.h"
#include "render/RenderManager.h"

namespace kvl {
namespace {

constexpr int kW = kPictureWidth;
constexpr int kH = kPalHeight;
// One luma byte per pixel plus two chroma planes of a quarter each, hence the factor 3 / 2.
constexpr size_t kPictureBytes = static_cast<size_t>(kW) * kH * 3 / 2;

// A picture with detail in every plane, different for every channel.
void PaintPicture(uint8_t* p, int channel) {
    // Luma stays within 16 to 235. The channel shifts the pattern, so the top left pixel is 16 for
    // channel 0 and 45 for channel 1, and a swapped tile shows up as a difference.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) p[y * kW + x] = static_cast<uint8_t>(16 + (x * 3 + y * 5 + channel * 29) % 220);
    // U comes before V here; Reference relies on this order when it fills the overlay.
    uint8_t* u = p + kW * kH;
    uint8_t* v = u + (kW / 2) * (kH / 2);
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW / 2; ++x) {
            u[y * (kW / 2) + x] = static_cast<uint8_t>(40 + (x * 7 + channel * 13) % 170);
            v[y * (kW / 2) + x] = static_cast<uint8_t>(60 + (y * 11 + x + channel * 17) % 150);
        }
}

// Cell frames, an empty cell filled black and green labels, as the video window draws them; with
// `keyed`, also a block in the colour key (where the overlay shows through).
struct Osd {
    bool keyed = false;
    static void Draw(void* context, plat::Dc* dc, const plat::Rect* rect) {
        const bool keyed = static_cast<Osd*>(context)->keyed;
        const int cw = rect->Width() / 4, ch = rect->Height() / 4;
        const plat::GdiObject grey = dc->CreatePen(plat::PenStyle::Solid, 1, plat::MakeColorRef(90, 90, 90));
        const plat::GdiObject red = dc->CreatePen(plat::PenStyle::Solid, 1, plat::MakeColorRef(255, 0, 0));
        const plat::GdiObject black = dc->CreateSolidBrush(plat::MakeColorRef(0, 0, 0));
        dc->SetTextColor(plat::MakeColorRef(0, 255, 0));
        for (int k = 0; k < 16; ++k) {
            const int left = rect->left + (k % 4) * cw, top = rect->top + (k / 4) * ch;
            // Selecting a pen leaves the brush alone, so each cell chooses both.
            dc->SelectObject(k == 5 ? red : grey);
            if (k == 3) {
                dc->SelectObject(black);
            } else {
                // Cell 3 leaves the black brush selected; without the null brush the rectangles of
                // the later cells would be filled and cover the text drawn just before them.
                dc->SelectObject(dc->StockNullBrush());
                dc->TextOut(left + 10, top + 10, "Cam0" + std::to_string(k % 10) + " 127.0.0.1");
                dc->TextOut(left + 10, top + 25, "2026/12/16 14:00:0" + std::to_string(k % 10));
            }
            dc->Rectangle(left, top, left + cw, top + ch);
        }
        // Drawn last, so the block replaces whatever cell 0 has there. In the overlay mode the
        // tiles show through it; in the off-screen mode it stays visible in the key colour itself.
        if (keyed) {
            const plat::GdiObject key = dc->CreateSolidBrush(kViewerColourKey);
            dc->FillRect({20, 30, 140, 90}, key);
            dc->DeleteObject(key);
        }
        dc->DeleteObject(grey);
        dc->DeleteObject(red);
        dc->DeleteObject(black);
    }
};

// A screen smaller than the client limits what the off-screen mode draws; cells is the count given
// to SetLayout.
struct Geometry {
    plat::Size client, screen;
    int cells;
};

class CompositionTest : public ::testing::TestWithParam<std::tuple<int, Geometry, bool>> {
protected:
    // Paints straight into the pictures the channels display. The test feeds no stream, so these
    // stay the source for both the engine's frame and Reference.
    CompositionTest() : channels_(kW, kH), render_(channels_, kNormPal) {
        for (int c = 0; c < RVC_MAX_CHANNELS; ++c) {
            CDecodeChannel* channel = channels_.GetChannel(c);
            plat::ScopedLock guard(channel->PictureLock());
            PaintPicture(const_cast<uint8_t*>(channel->DisplayPicture()), c);
        }
    }

    // Null for an empty tile, so callers test the map entry first and take the black picture
    // instead.
    const uint8_t* Picture(int channel) { return channel >= 0 ? channels_.GetChannel(channel)->DisplayPicture() : nullptr; }

    // What the surface-based composition shows for this layout.
    std::vector<uint8_t> Reference(int mode, const Geometry& g, int grid, const std::vector<int>& map,
                                   const plat::DisplayList& osd) {
        // Zero luma with chroma at its neutral 128.
        const std::vector<uint8_t> black = [] {
            std::vector<uint8_t> b(kPictureBytes, 128);
            std::memset(b.data(), 0, static_cast<size_t>(kW) * kH);
            return b;
        }();
        const int sw = grid * kW, sh = grid * kH;
        const plat::Rect source{0, 0, sw - 1, sh - 1};
        const uint32_t key = plat::PixelOf(kViewerColourKey);
        std::vector<uint8_t> window(static_cast<size_t>(g.client.width) * 4 * g.client.height);
        uint32_t* pixels = reinterpret_cast<uint32_t*>(window.data());
        // In the overlay mode, pixels the labels leave untouched keep the key and let the tiles
        // through. In the off-screen mode, only what lies beyond the screen keeps it.
        std::fill(pixels, pixels + window.size() / 4, key);
        const int32_t pitch = g.client.width * 4;
        if (mode == kVideoModeOverlay) {
            std::vector<uint8_t> overlay(static_cast<size_t>(sw) * sh * 3 / 2);
            for (int t = 0; t < grid * grid; ++t) {
                const uint8_t* p = map[t] >= 0 ? Picture(map[t]) : black.data();
                const int col = t % grid, row = t / grid;
                for (int y = 0; y < kH; ++y) std::memcpy(&overlay[(row * kH + y) * sw + col * kW], p + y * kW, kW);
                // YV12 holds V before U, the reverse of the pictures, so the two planes change
                // places in the copies below.
                uint8_t* vPlane = overlay.data() + sw * sh;
                uint8_t* uPlane = vPlane + (sw / 2) * (sh / 2);
                for (int y = 0; y < kH / 2; ++y) {
                    // Chroma has half the width and height. In a grid of 3, tile 5 is row 1,
                    // column 2, so it starts kH / 2 rows down and kW bytes in.
                    const size_t at = (row * kH / 2 + y) * (sw / 2) + col * kW / 2;
                    std::memcpy(uPlane + at, p + kW * kH + y * (kW / 2), kW / 2);
                    std::memcpy(vPlane + at, p + kW * kH + (kW / 2) * (kH / 2) + y * (kW / 2), kW / 2);
                }
            }
            // The labels go in before the composer runs, because keying depends on which pixels
            // still hold the key colour after them.
            plat::ReplayDisplayList(osd, window.data(), pitch, g.client.width, g.client.height);
            plat::OverlayFrame frame;
            frame.yv12 = overlay.data();
            frame.width = sw;
            frame.height = sh;
            frame.source = source;
            frame.destination = {0, 0, g.client.width, g.client.height};
            frame.colourKey = kViewerColourKey;
            frame.shown = true;
            plat::OverlayComposer().Compose(frame, window.data(), pitch, g.client);
            return window;
        }
        std::vector<uint8_t> tiles(static_cast<size_t>(sw) * sh * 4);
        for (int t = 0; t < grid * grid; ++t) {
            const uint8_t* p = map[t] >= 0 ? Picture(map[t]) : black.data();
            // The pitch is that of the whole surface, so each tile row lands one surface row below
            // the last. With a grid of 4, tile 6 starts at row kH, column 2 * kW.
            plat::pixels::PictureToRgb32(&tiles[((t / grid) * kH * sw + (t % grid) * kW) * 4], sw * 4, p, kW, kH);
        }
        // The part of the window on the screen: an 800x600 client on a 640x480 screen gives
        // 640x480.
        const plat::Rect area = plat::Intersect({0, 0, g.client.width, g.client.height}, {0, 0, g.screen.width, g.screen.height});
        std::vector<int32_t> columns;
        plat::StretchXrgb(tiles.data(), sw * 4, source, window.data(), pitch, area, area, columns);
        // After the stretch, which would otherwise overwrite the labels.
        plat::ReplayDisplayList(osd, window.data(), pitch, g.client.width, g.client.height);
        return window;
    }

    CChannelTable channels_;
    CRenderManager render_;
};

// Lets the engine draw a layout, records the same labels in a separate device context, and
// compares the window with what Reference builds from them.
TEST_P(CompositionTest, WindowShowsWhatTheSurfacesShowed) {
    const auto [mode, g, keyed] = GetParam();
    plat::HeadlessVideoWindow window(g.client, g.screen);
    Osd osd{keyed};
    render_.SetDrawCallback(&Osd::Draw, &osd);
    ASSERT_TRUE(render_.InitDisplay(&window, mode, 16));
    // The smallest square grid that holds the cells, so 9 cells give 3.
    int grid = 1;
    while (grid * grid < g.cells) ++grid;
    std::vector<int> map(25);
    // Since 7 and 25 share no factor, each number from 0 to 24 comes up once, and 20 to 24 become
    // -1. The map begins 3, 10, 17, -1, so even the grid of 2 has an empty tile.
    for (int i = 0; i < 25; ++i) map[i] = (i * 7 + 3) % 25 < 20 ? (i * 7 + 3) % 25 : -1;  // some tiles empty
    ASSERT_TRUE(render_.SetLayout(g.cells, map.data()));
    for (int frame = 0; frame < 2; ++frame) {  // the overlay's display drawn anew, then kept
        render_.DrawFrame();
        plat::Dc dc;
        // Osd::Draw sets no background mode itself, so it is set here; opaque text would also fill
        // the background behind its letters.
        dc.SetBkMode(plat::BkMode::Transparent);
        // Osd::Draw divides this rectangle by 4, so it decides where the labels fall. For the
        // 800x600 client, cells are 200 wide in the overlay mode but 160 in the off-screen mode.
        const plat::Rect area = mode == kVideoModeOverlay
                                    ? plat::Rect{0, 0, g.client.width, g.client.height}
                                    : plat::Intersect({0, 0, g.client.width, g.client.height},
                                                      {0, 0, g.screen.width, g.screen.height});
        Osd::Draw(&osd, &dc, &area);
        const std::vector<uint8_t> expected = Reference(mode, g, grid, map, dc.Ops());
        const std::vector<uint8_t> got = window.Composed();
        ASSERT_EQ(got.size(), expected.size());
        // Compares the three colour bytes of each pixel and ignores the fourth. first keeps the
        // index of the first differing pixel, as later ones find the count above zero; in an 800
        // wide window, index 1605 is reported as 5,2.
        size_t differing = 0, first = got.size();
        for (size_t i = 0; i < got.size(); i += 4)
            if (std::memcmp(&got[i], &expected[i], 3) != 0 && differing++ == 0) first = i / 4;
        EXPECT_EQ(differing, 0u) << "frame " << frame << ", first at " << first % g.client.width << ","
                                 << first / g.client.width;
    }
}

// Two modes, four geometries and the key block on or off make 16 cases.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CompositionTest,
    ::testing::Combine(::testing::Values(kVideoModeOverlay, kVideoModeOffscreen),
                       ::testing::Values(Geometry{{588, 480}, {588, 480}, 16},  // the viewer's 16 cells
                                         Geometry{{704, 576}, {704, 576}, 4},
                                         Geometry{{1000, 700}, {1000, 700}, 9},  // enlarged, uneven
                                         Geometry{{800, 600}, {640, 480}, 16}),  // larger than the screen
                       ::testing::Bool()),
    [](const auto& info) {
        // Test names must be unique and may hold only letters, digits and underscores here, for
        // example Offscreen_800x600_16cells_LargerThanScreen_KeyInDisplay.
        const int mode = std::get<0>(info.param);
        const Geometry g = std::get<1>(info.param);
        const bool keyed = std::get<2>(info.param);
        return std::string(mode == kVideoModeOverlay ? "Overlay" : "Offscreen") + "_" + std::to_string(g.client.width) +
               "x" + std::to_string(g.client.height) + "_" + std::to_string(g.cells) + "cells" +
               (g.screen.width < g.client.width ? "_LargerThanScreen" : "") + (keyed ? "_KeyInDisplay" : "");
    });

}  // namespace
}  // namespace kvl
