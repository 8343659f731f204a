#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "plat/CpuFeatures.h"
#include "plat/HeadlessVideoWindow.h"
#include "plat/PixelOps.h"
#include "plat/Surface.h"
#include "plat/pixels/PictureConvert.h"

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
    plat::pixels::PictureToRgb32(expected.data(), w * 4, t.engine.data(), w, h);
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

// The converting stretch gives what converting the whole picture and then stretching gives, for
// shrinking, enlarging, uneven ratios, offset rectangles and clipping, and a tile placed at an
// origin in a larger source converts only from its own picture.
TEST(PixelOps, ConvertingStretchEqualsConvertThenStretch) {
    const int w = 40, h = 24;
    TwoLayouts t = MakeTwoLayouts(w, h);
    std::vector<uint8_t> converted(w * h * 4);
    plat::pixels::PictureToRgb32(converted.data(), w * 4, t.engine.data(), w, h);
    struct Case {
        Rect src, dst, clip;
    };
    const Case cases[] = {
        {{0, 0, 40, 24}, {0, 0, 40, 24}, {0, 0, 64, 64}},    // one to one
        {{0, 0, 39, 23}, {0, 0, 17, 11}, {0, 0, 64, 64}},    // shrinking past half, uneven
        {{0, 0, 40, 24}, {0, 0, 29, 17}, {0, 0, 64, 64}},    // shrinking as the 16-cell view does
        {{0, 0, 39, 23}, {0, 0, 16, 10}, {0, 0, 64, 64}},    // as the viewer's 16 cells do: wide runs
        {{0, 0, 40, 24}, {2, 1, 13, 8}, {0, 0, 64, 64}},     // to under a third, offset
        {{0, 0, 40, 24}, {0, 0, 8, 5}, {0, 0, 64, 64}},      // to a fifth: past what a run can span
        {{1, 0, 40, 24}, {5, 3, 64, 23}, {9, 0, 64, 64}},    // odd first column, clipped start
        {{0, 0, 40, 24}, {3, 5, 64, 61}, {0, 0, 64, 64}},    // enlarging, uneven, offset
        {{5, 3, 33, 21}, {-7, -3, 70, 50}, {0, 0, 64, 40}},  // clipped on every side
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> expected(64 * 64 * 4, 0x11), got(64 * 64 * 4, 0x11);
        std::vector<int32_t> columns;
        plat::StretchXrgb(converted.data(), w * 4, c.src, expected.data(), 64 * 4, c.dst, c.clip, columns);
        plat::StretchMap map;
        ASSERT_TRUE(map.Update(c.src, c.dst, c.clip));
        plat::StretchScratch scratch;
        plat::StretchYv12ToXrgb(t.surface->Planes(), 0, 0, map, map.Clipped(), got.data(), 64 * 4, scratch);
        EXPECT_EQ(got, expected) << c.dst.left << "," << c.dst.top << " " << c.dst.right << "," << c.dst.bottom;
    }
    // The picture as the tile at (40, 24) of an 80 x 48 source, drawn from the engine layout.
    plat::StretchMap map;
    ASSERT_TRUE(map.Update({0, 0, 79, 47}, {0, 0, 50, 30}, {0, 0, 50, 30}));
    const Rect part = map.DestinationOf({40, 24, 80, 48});
    std::vector<uint8_t> got(50 * 30 * 4, 0x11);
    plat::StretchScratch scratch;
    plat::StretchYv12ToXrgb(plat::EnginePictureLayout(t.engine.data(), w, h), 40, 24, map, part, got.data(), 50 * 4,
                            scratch);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 50; ++x) {
            const int sx = x * 79 / 50, sy = y * 47 / 30;
            const bool inside = sx >= 40 && sy >= 24;
            EXPECT_EQ(inside, part.Contains(x, y)) << x << "," << y;
            const uint32_t want = inside ? PixelAt(converted, w, sx - 40, sy - 24) : 0x11111111u;
            ASSERT_EQ(PixelAt(got, 50, x, y), want) << x << "," << y;
        }
    }
}

TEST(PixelOps, KeyedConvertingStretchWritesOnlyOverTheKey) {
    const int w = 16, h = 8;
    TwoLayouts t = MakeTwoLayouts(w, h);
    std::vector<uint8_t> converted(w * h * 4);
    plat::pixels::PictureToRgb32(converted.data(), w * 4, t.engine.data(), w, h);
    const uint32_t key = 0x640064;
    std::vector<uint32_t> layer(24 * 12, key | 0xFF000000u);  // the fourth byte is not part of the key
    for (int i = 0; i < 24 * 12; i += 5) layer[i] = 0x123456;
    const std::vector<uint32_t> before = layer;
    plat::StretchMap map;
    ASSERT_TRUE(map.Update({0, 0, w, h}, {0, 0, 24, 12}, {0, 0, 24, 12}));
    plat::StretchScratch scratch;
    uint8_t* bits = reinterpret_cast<uint8_t*>(layer.data());
    plat::StretchYv12ToXrgbKeyed(t.surface->Planes(), 0, 0, map, map.Clipped(), bits, 24 * 4, key, scratch);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 24; ++x) {
            const size_t i = static_cast<size_t>(y) * 24 + x;
            const uint32_t want = before[i] == 0x123456u ? 0x123456u : PixelAt(converted, w, x * w / 24, y * h / 12);
            ASSERT_EQ(layer[i], want) << x << "," << y;
        }
    }
}

// Every set of sample-picking routines the processor has (shuffles alone, shuffles into the
// converter's registers) and the plain routines must give the same pixels, for every map the
// runs take and the ones they refuse, keyed or not, for rows that end part way through a run or
// a pair of runs or are shorter than one, and for tiles that end at the picture's last rows.
TEST(PixelOps, ConvertingStretchGivesTheSamePixelsOnThePlainAndEveryVectorPath) {
    const plat::StretchGatherRoutines plain = plat::SelectStretchGather(0);
    EXPECT_STREQ(plain.name, "plain");
    std::vector<plat::StretchGatherRoutines> vectors;
    for (const uint32_t features : {uint32_t{plat::kCpuSsse3}, plat::CpuFeatures()}) {
        const plat::StretchGatherRoutines routines = plat::SelectStretchGather(features & plat::CpuFeatures());
        if (routines.gatherRuns != nullptr && (vectors.empty() || std::string(vectors.back().name) != routines.name))
            vectors.push_back(routines);
    }
    if (vectors.empty()) GTEST_SKIP() << "no vector path on this processor";
    // With AVX2 the samples go from the shuffles straight into the converter.
    if (plat::CpuFeatures() & plat::kCpuAvx2) {
        EXPECT_NE(vectors.back().convertRunPairs, nullptr);
    }
    const int w = 176, h = 144;
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3 / 2);
    uint32_t seed = 12345;
    for (uint8_t& b : picture) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    const plat::Yv12Planes planes = plat::EnginePictureLayout(picture.data(), w, h);
    const uint32_t key = 0x640064;
    struct Case {
        Rect src, dst, clip;
    };
    const Case cases[] = {
        {{0, 0, 176, 144}, {0, 0, 176, 144}, {0, 0, 400, 300}},  // one to one
        {{0, 0, 176, 144}, {0, 0, 88, 72}, {0, 0, 400, 300}},    // half: the largest shrink narrow runs take
        {{0, 0, 176, 144}, {0, 0, 101, 83}, {0, 0, 400, 300}},   // as the live view's cells shrink, rows of 101
        {{0, 0, 176, 144}, {0, 0, 61, 47}, {0, 0, 400, 300}},    // past half: wide luma runs, narrow chroma
        {{0, 0, 176, 144}, {0, 0, 40, 47}, {0, 0, 400, 300}},    // near a quarter: wide runs in every plane
        {{0, 0, 176, 144}, {0, 0, 36, 47}, {0, 0, 400, 300}},    // past a quarter: plain picking only
        {{0, 0, 176, 144}, {3, 1, 398, 299}, {0, 0, 400, 300}},  // enlarging, uneven
        {{7, 5, 171, 143}, {-9, -4, 333, 290}, {2, 3, 320, 260}},  // offset source, clipped on every side
        {{0, 100, 176, 144}, {0, 0, 250, 120}, {0, 0, 400, 300}},  // the last rows, where a run reads to the end
        {{0, 0, 176, 144}, {0, 0, 5, 9}, {0, 0, 400, 300}},        // a row shorter than one run
    };
    for (const plat::StretchGatherRoutines& best : vectors) {
        for (const Case& c : cases) {
            for (const bool keyed : {false, true}) {
                SCOPED_TRACE(testing::Message() << best.name << " " << c.dst.left << "," << c.dst.top << " "
                                                << c.dst.right << "," << c.dst.bottom << (keyed ? " keyed" : ""));
                std::vector<uint32_t> layer(400 * 300, 0x11111111u);
                for (size_t i = 0; i < layer.size(); i += 3) layer[i] = key;
                std::vector<uint32_t> onPlain = layer, onBest = layer;
                plat::StretchMap map;
                ASSERT_TRUE(map.Update(c.src, c.dst, c.clip));
                plat::StretchScratch plainScratch, bestScratch;
                plainScratch.gather = &plain;
                bestScratch.gather = &best;
                for (auto* run : {&onPlain, &onBest}) {
                    plat::StretchScratch& scratch = run == &onPlain ? plainScratch : bestScratch;
                    uint8_t* bits = reinterpret_cast<uint8_t*>(run->data());
                    if (keyed) {
                        plat::StretchYv12ToXrgbKeyed(planes, 0, 0, map, map.Clipped(), bits, 400 * 4, key, scratch);
                    } else {
                        plat::StretchYv12ToXrgb(planes, 0, 0, map, map.Clipped(), bits, 400 * 4, scratch);
                    }
                }
                ASSERT_TRUE(onPlain == onBest);
                EXPECT_FALSE(onPlain == layer) << "the stretch drew nothing";
            }
        }
    }
}

// A display keeps one scratch for all its cells and frames, and the run tables in it are built
// again only for columns or routines it has no tables for: a run of calls that changes the map,
// keeps the row length with other columns, switches routines over one map, draws the two cells
// of a grid (the same columns from another origin), and goes round more kinds of columns than
// are kept gives what each call gives with a new scratch.
TEST(PixelOps, ConvertingStretchWithOneScratchForEveryCallFollowsItsChanges) {
    const plat::StretchGatherRoutines ssse3 = plat::SelectStretchGather(plat::kCpuSsse3 & plat::CpuFeatures());
    const plat::StretchGatherRoutines best = plat::SelectStretchGather(plat::CpuFeatures());
    std::vector<const plat::StretchGatherRoutines*> routines;
    for (const auto* r : {&best, &ssse3})
        if (r->gatherRuns != nullptr) routines.push_back(r);
    if (routines.empty()) GTEST_SKIP() << "no vector path on this processor";
    // Two pictures side by side, as the cells of a grid are.
    const int w = 176, h = 144;
    std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 3 / 2);
    uint32_t seed = 777;
    for (uint8_t& b : picture) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    const plat::Yv12Planes planes = plat::EnginePictureLayout(picture.data(), w, h);
    struct Call {
        Rect src, dst;  // the map
        Rect part;      // what the call draws of it
        int origin;     // the picture's first column in the map's source
        size_t routine;
    };
    const size_t last = routines.size() - 1;
    const Rect one{0, 0, 61, 47}, two{0, 0, 122, 47};
    std::vector<Call> calls = {
        {{0, 0, 176, 144}, one, one, 0, 0},
        {{0, 0, 170, 144}, one, one, 0, 0},     // the same length of row, other columns
        {{4, 0, 178, 144}, one, one, 4, last},  // new columns from another origin, other routines
        {{4, 0, 178, 144}, one, one, 4, 0},     // the same columns, the first routines again
        {{0, 0, 176, 144}, one, one, 0, 0},     // the first columns again
        {{6, 0, 182, 144}, one, one, 6, 0},     // the same columns from another origin
        {{0, 0, 352, 144}, two, {0, 0, 61, 47}, 0, 0},      // the left cell of two
        {{0, 0, 352, 144}, two, {61, 0, 122, 47}, 176, 0},  // the right one: the same columns from 176 on
        {{0, 0, 176, 144}, {0, 0, 101, 83}, {0, 0, 101, 83}, 0, 0},
        {{0, 0, 170, 144}, one, one, 0, 0},  // columns of some calls before
    };
    // More kinds of columns than are kept, twice round: some come again, some were let go.
    for (int round = 0; round < 2; ++round)
        for (int width = 50; width < 62; ++width)
            calls.push_back({{0, 0, 176, 144}, {0, 0, width, 47}, {0, 0, width, 47}, 0, 0});
    for (int width = 61; width >= 50; width -= 3)
        calls.push_back({{0, 0, 176, 144}, {0, 0, width, 47}, {0, 0, width, 47}, 0, 0});
    const std::vector<uint32_t> blank(400 * 300, 0x11111111u);
    plat::StretchScratch kept;
    for (const Call& c : calls) {
        SCOPED_TRACE(testing::Message() << routines[c.routine]->name << " source from " << c.src.left << ", part "
                                        << c.part.left << ".." << c.part.right);
        plat::StretchMap map;
        ASSERT_TRUE(map.Update(c.src, c.dst, {0, 0, 400, 300}));
        std::vector<uint32_t> fresh = blank, onKept = blank;
        plat::StretchScratch once;
        once.gather = routines[c.routine];
        kept.gather = routines[c.routine];
        plat::StretchYv12ToXrgb(planes, c.origin, 0, map, c.part, reinterpret_cast<uint8_t*>(fresh.data()), 400 * 4,
                                once);
        plat::StretchYv12ToXrgb(planes, c.origin, 0, map, c.part, reinterpret_cast<uint8_t*>(onKept.data()), 400 * 4,
                                kept);
        ASSERT_TRUE(onKept == fresh);
        EXPECT_FALSE(fresh == blank) << "the stretch drew nothing";
    }
}

// Blitting the parts of a stretch one by one leaves exactly what the whole blit leaves.
TEST(Surface, PartialBlitsAddUpToTheWholeBlit) {
    const int w = 32, h = 16;
    TwoLayouts t = MakeTwoLayouts(w, h);
    auto whole = Surface::Create(SurfaceKind::Offscreen, PixelFormat::Xrgb32, 50, 30);
    auto parts = Surface::Create(SurfaceKind::Offscreen, PixelFormat::Xrgb32, 50, 30);
    const Rect dst{1, 2, 47, 29}, src{0, 0, 31, 15};
    ASSERT_TRUE(whole->Blt(dst, *t.surface, src));
    for (const Rect& part : {Rect{0, 0, 20, 30}, Rect{20, 0, 50, 13}, Rect{20, 13, 50, 30}})
        ASSERT_TRUE(parts->Blt(dst, *t.surface, src, part));
    uint8_t *a, *b;
    int32_t pa, pb;
    ASSERT_EQ(whole->Lock(&a, &pa), LockResult::Ok);
    ASSERT_EQ(parts->Lock(&b, &pb), LockResult::Ok);
    EXPECT_EQ(0, std::memcmp(a, b, static_cast<size_t>(pa) * 30));
    // A part writes nothing outside itself.
    auto one = Surface::Create(SurfaceKind::Offscreen, PixelFormat::Xrgb32, 50, 30);
    ASSERT_TRUE(one->Blt(dst, *t.surface, src, {10, 10, 12, 11}));
    EXPECT_EQ(SurfacePixel(*one, 9, 10), 0u);
    EXPECT_EQ(SurfacePixel(*one, 12, 10), 0u);
    EXPECT_EQ(SurfacePixel(*one, 10, 11), 0u);
    EXPECT_EQ(SurfacePixel(*one, 11, 10), reinterpret_cast<uint32_t*>(a + 10 * pa)[11]);
    whole->Unlock();
    parts->Unlock();
}

}  // namespace
