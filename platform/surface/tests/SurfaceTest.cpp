#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plat/HeadlessVideoWindow.h"
#include "plat/Surface.h"
#include "rec/PictureConvert.h"

namespace {

using plat::LockResult;
using plat::PixelFormat;
using plat::Rect;
using plat::Surface;
using plat::SurfaceKind;

uint32_t PixelAt(const std::vector<uint8_t>& bgrx, int width, int x, int y) {
    uint32_t p;
    std::memcpy(&p, bgrx.data() + (static_cast<size_t>(y) * width + x) * 4, 4);
    return p;
}

// Fills a 32-bit surface so that pixel (x, y) holds x | y << 12.
void FillCoordinates(Surface& s) {
    uint8_t* bits;
    int32_t pitch;
    ASSERT_EQ(s.Lock(&bits, &pitch), LockResult::Ok);
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) reinterpret_cast<uint32_t*>(bits + y * pitch)[x] = x | y << 12;
    s.Unlock();
}

uint32_t SurfacePixel(Surface& s, int x, int y) {
    uint8_t* bits;
    int32_t pitch;
    EXPECT_EQ(s.Lock(&bits, &pitch), LockResult::Ok);
    const uint32_t p = reinterpret_cast<uint32_t*>(bits + y * pitch)[x];
    s.Unlock();
    return p;
}

TEST(Surface, RefusesEmptyAndOddYv12Sizes) {
    EXPECT_EQ(Surface::Create(SurfaceKind::Offscreen, PixelFormat::Xrgb32, 0, 0), nullptr);
    EXPECT_EQ(Surface::Create(SurfaceKind::Offscreen, PixelFormat::Yv12, 351, 288), nullptr);
    EXPECT_NE(Surface::Create(SurfaceKind::Overlay, PixelFormat::Yv12, 352, 288), nullptr);
}

TEST(Surface, Yv12PlanesAreYThenVThenUAndContentsPersist) {
    auto s = Surface::Create(SurfaceKind::Offscreen, PixelFormat::Yv12, 8, 4);
    uint8_t* bits;
    int32_t pitch;
    ASSERT_EQ(s->Lock(&bits, &pitch), LockResult::Ok);
    EXPECT_EQ(pitch, 8);
    EXPECT_EQ(bits[0], 0);    // black luma
    EXPECT_EQ(bits[32], 128);  // neutral chroma
    bits[5] = 77;
    s->Unlock();
    const plat::Yv12Planes p = s->Planes();
    EXPECT_EQ(p.v, p.y + 4 * 8);
    EXPECT_EQ(p.u, p.v + 2 * 4);
    ASSERT_EQ(s->Lock(&bits, &pitch), LockResult::Ok);
    EXPECT_EQ(bits[5], 77);
    s->Unlock();
}

TEST(Surface, LostSurfaceFailsUntilRestored) {
    auto s = Surface::Create(SurfaceKind::Offscreen, PixelFormat::Xrgb32, 4, 4);
    uint8_t* bits;
    int32_t pitch;
    s->ForceLost();
    EXPECT_EQ(s->Lock(&bits, &pitch), LockResult::Lost);
    EXPECT_TRUE(s->Restore());
    EXPECT_EQ(s->Lock(&bits, &pitch), LockResult::Ok);
    s->Unlock();
}

TEST(Surface, StretchIsNearestNeighbourWithExclusiveEdgesAndClipping) {
    auto src = Surface::Create(SurfaceKind::Offscreen, PixelFormat::Xrgb32, 4, 4);
    auto dst = Surface::Create(SurfaceKind::Offscreen, PixelFormat::Xrgb32, 10, 10);
    FillCoordinates(*src);
    // Source columns 1..2, rows 1..2 doubled into 4 x 4 at (2, 2).
    ASSERT_TRUE(dst->Blt({2, 2, 6, 6}, *src, {1, 1, 3, 3}));
    EXPECT_EQ(SurfacePixel(*dst, 2, 2), 1u | 1u << 12);
    EXPECT_EQ(SurfacePixel(*dst, 3, 3), 1u | 1u << 12);
    EXPECT_EQ(SurfacePixel(*dst, 4, 5), 2u | 2u << 12);
    EXPECT_EQ(SurfacePixel(*dst, 6, 6), 0u);  // right and bottom are exclusive
    EXPECT_EQ(SurfacePixel(*dst, 1, 2), 0u);
    // Half outside the destination: the inside part is drawn, nothing is written past the end.
    ASSERT_TRUE(dst->Blt({8, 8, 12, 12}, *src, {0, 0, 4, 4}));
    EXPECT_EQ(SurfacePixel(*dst, 9, 9), 1u | 1u << 12);
    // Shrinking picks every other source pixel.
    ASSERT_TRUE(dst->Blt({0, 0, 2, 2}, *src, {0, 0, 4, 4}));
    EXPECT_EQ(SurfacePixel(*dst, 1, 1), 2u | 2u << 12);
    EXPECT_TRUE(dst->Blt({0, 0, 0, 0}, *src, {0, 0, 4, 4}));  // empty: nothing, success
}

// A YV12 picture with varied samples, and the same picture in the engine's plane order.
struct TwoLayouts {
    std::vector<uint8_t> engine;
    std::unique_ptr<Surface> surface;
};

TwoLayouts MakeTwoLayouts(int w, int h) {
    TwoLayouts t;
    t.engine.resize(w * h * 3 / 2);
    for (size_t i = 0; i < t.engine.size(); ++i) t.engine[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
    t.surface = Surface::Create(SurfaceKind::Offscreen, PixelFormat::Yv12, w, h);
    uint8_t* bits;
    int32_t pitch;
    EXPECT_EQ(t.surface->Lock(&bits, &pitch), LockResult::Ok);
    const uint8_t* u = t.engine.data() + w * h;
    const uint8_t* v = u + w * h / 4;
    std::memcpy(bits, t.engine.data(), w * h);
    std::memcpy(bits + w * h, v, w * h / 4);
    std::memcpy(bits + w * h * 5 / 4, u, w * h / 4);
    t.surface->Unlock();
    return t;
}

TEST(Surface, Yv12BlitConvertsLikeTheEngineConverter) {
    const int w = 16, h = 8;
    TwoLayouts t = MakeTwoLayouts(w, h);
    std::vector<uint8_t> expected(w * h * 4);
    rec::PictureToRgb32(expected.data(), w * 4, t.engine.data(), w, h);
    auto dst = Surface::Create(SurfaceKind::Offscreen, PixelFormat::Xrgb32, w, h);
    ASSERT_TRUE(dst->Blt({0, 0, w, h}, *t.surface, {0, 0, w, h}));
    uint8_t* bits;
    int32_t pitch;
    ASSERT_EQ(dst->Lock(&bits, &pitch), LockResult::Ok);
    EXPECT_EQ(0, std::memcmp(bits, expected.data(), expected.size()));
    dst->Unlock();
}

TEST(Surface, PrimaryBlitPresentsToTheClippersWindowWithTheDrawing) {
    plat::HeadlessVideoWindow window({6, 4});
    plat::Display display(&window);
    auto primary = display.CreatePrimary();
    auto clipper = display.CreateClipper();
    clipper->SetWindow(&window);
    primary->SetClipper(clipper.get());
    auto back = display.CreateSurface(SurfaceKind::Offscreen, PixelFormat::Xrgb32, 8, 8);
    FillCoordinates(*back);
    plat::Dc* dc = back->GetDC();
    ASSERT_NE(dc, nullptr);
    dc->SelectObject(dc->CreatePen(plat::PenStyle::Solid, 1, plat::MakeColorRef(0, 0, 255)));
    dc->SelectObject(dc->StockNullBrush());
    dc->Rectangle(0, 0, 6, 4);
    back->ReleaseDC(dc);
    // Wider than the window: the clipper keeps it inside.
    ASSERT_TRUE(primary->Blt({0, 0, 8, 8}, *back, {0, 0, 8, 8}));
    EXPECT_EQ(window.FramesPresented(), 1u);
    const auto picture = window.Composed();
    EXPECT_EQ(PixelAt(picture, 6, 0, 0), 0xFFu);      // frame pixel, blue
    EXPECT_EQ(PixelAt(picture, 6, 5, 3), 0xFFu);
    EXPECT_EQ(PixelAt(picture, 6, 2, 2), 2u | 2u << 12);  // inside the null-brush frame: the picture
    // The next stretch onto the back surface replaces what was drawn on it.
    auto other = display.CreateSurface(SurfaceKind::Offscreen, PixelFormat::Xrgb32, 8, 8);
    ASSERT_TRUE(back->Blt({0, 0, 8, 8}, *other, {0, 0, 8, 8}));
    ASSERT_TRUE(primary->Blt({0, 0, 6, 4}, *back, {0, 0, 6, 4}));
    EXPECT_TRUE(window.LastDrawing().empty());
    EXPECT_EQ(PixelAt(window.Composed(), 6, 0, 0), 0u);
}

TEST(Surface, OverlayShowsThroughTheKeyOnly) {
    const int w = 16, h = 8;
    plat::HeadlessVideoWindow window({w, h});
    auto overlay = Surface::Create(SurfaceKind::Overlay, PixelFormat::Yv12, w, h);
    uint8_t* bits;
    int32_t pitch;
    ASSERT_EQ(overlay->Lock(&bits, &pitch), LockResult::Ok);
    std::memset(bits, 235, w * h);  // white
    overlay->Unlock();
    const plat::ColorRef key = plat::MakeColorRef(100, 0, 100);
    ASSERT_TRUE(overlay->UpdateOverlay(&window, {0, 0, w, h}, {0, 0, w, h}, key, true));
    EXPECT_EQ(window.OverlayUpdates(), 1u);
    EXPECT_EQ(PixelAt(window.Composed(), w, 3, 3), 0x00FEFEFEu);
    // A layer that is not the key hides the overlay.
    window.SetLayerColour(plat::MakeColorRef(1, 2, 3));
    EXPECT_EQ(PixelAt(window.Composed(), w, 3, 3), plat::PixelOf(plat::MakeColorRef(1, 2, 3)));
    window.SetLayerColour(key);
    // New contents reach the window at unlock while the overlay is shown.
    ASSERT_EQ(overlay->Lock(&bits, &pitch), LockResult::Ok);
    std::memset(bits, 16, w * h);
    overlay->Unlock();
    EXPECT_EQ(window.OverlayUpdates(), 2u);
    EXPECT_EQ(PixelAt(window.Composed(), w, 3, 3), 0u);
    // An update with nothing new sends nothing.
    ASSERT_TRUE(overlay->UpdateOverlay(&window, {0, 0, w, h}, {0, 0, w, h}, key, true));
    EXPECT_EQ(window.OverlayUpdates(), 2u);
}

}  // namespace
