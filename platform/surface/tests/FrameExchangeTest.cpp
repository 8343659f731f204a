/*
 * Checks how frames and overlays pass from a presenting side to a painting side through
 * PresentedFrames. Present copies pixels in and returns a serial, LatestFrame hands back a
 * reference to the newest frame, and BeginDraw with EndDraw lets a caller fill a buffer directly.
 * The tests rely on a reference from LatestFrame only until they next ask for a frame. Uniform
 * pixel values make stray padding or a mix of two frames show up as a wrong byte.
 */
#include "plat/FrameExchange.h"
#include "plat/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace plat {
namespace {

// A frame of uniform pixels inside a wider source row (so the copy must honour the pitch).
struct Source {
    // Padding keeps the 0xEE fill, so a copy that ignores the pitch brings in bytes Uniform
    // rejects. With w = 8 and the default padding the pitch is 48, of which the first 32 bytes of
    // each row hold the value.
    Source(int32_t w, int32_t h, uint8_t value, int32_t padding = 16)
        : width(w), height(h), pitch(w * 4 + padding), pixels(static_cast<size_t>(pitch) * h, 0xEE) {
        for (int32_t y = 0; y < h; ++y)
            std::fill_n(pixels.begin() + static_cast<ptrdiff_t>(y) * pitch, w * 4, value);
    }
    // The frame borrows the pixels, so the Source must outlive the Present call that copies them.
    PresentedFrame Frame() const {
        PresentedFrame f;
        f.bgrx = pixels.data();
        f.pitch = pitch;
        f.width = width;
        f.height = height;
        f.destination = {3, 4, 3 + width, 4 + height};
        return f;
    }
    int32_t width, height, pitch;
    std::vector<uint8_t> pixels;
};

// The size test comes first because kept row padding would make the buffer too long: 8 x 5 must be
// exactly 160 bytes. A frame of no size and no bytes passes, so callers check the serial or the
// size as well.
bool Uniform(const FrameBuffer& frame, uint8_t value) {
    if (frame.bgrx.size() != static_cast<size_t>(frame.width) * frame.height * 4) return false;
    for (uint8_t b : frame.bgrx)
        if (b != value) return false;
    return true;
}

TEST(FrameExchangeTest, CopiesAFrameWithoutItsRowPaddingAndIgnoresEmptyOnes) {
    PresentedFrames frames;
    EXPECT_EQ(frames.LatestFrame().serial, 0u);
    EXPECT_TRUE(frames.LatestFrame().bgrx.empty());

    Source first(8, 5, 0x11);
    PresentedFrame f = first.Frame();
    DrawOp text;
    text.kind = DrawOp::Kind::Text;
    text.text = "Camera 1";
    f.drawing = {text};
    EXPECT_EQ(frames.Present(f), 1u);
    const FrameBuffer& shown = frames.LatestFrame();
    EXPECT_EQ(shown.serial, 1u);
    EXPECT_EQ(shown.width, 8);
    EXPECT_EQ(shown.height, 5);
    EXPECT_TRUE(Uniform(shown, 0x11));
    EXPECT_EQ(shown.destination, (Rect{3, 4, 11, 9}));
    ASSERT_EQ(shown.drawing.size(), 1u);
    EXPECT_EQ(shown.drawing[0].text, "Camera 1");

    // A frame without pixels changes nothing.
    EXPECT_EQ(frames.Present(PresentedFrame{}), 0u);
    EXPECT_EQ(frames.FramesPresented(), 1u);
}

TEST(FrameExchangeTest, TheFrameBeingPaintedStaysUntouchedWhileNewerOnesArrive) {
    PresentedFrames frames;
    Source a(16, 4, 0xA0), b(16, 4, 0xB0), c(16, 4, 0xC0);
    frames.Present(a.Frame());
    const FrameBuffer& painting = frames.LatestFrame();
    // The address is kept as well as the contents, to show that the painted buffer is neither
    // swapped nor reallocated.
    const uint8_t* pixels = painting.bgrx.data();
    frames.Present(b.Frame());
    frames.Present(c.Frame());
    EXPECT_EQ(painting.serial, 1u);
    EXPECT_EQ(painting.bgrx.data(), pixels);
    EXPECT_TRUE(Uniform(painting, 0xA0));
    // The next paint gets the newest; the one in between was never shown.
    const FrameBuffer& next = frames.LatestFrame();
    EXPECT_EQ(next.serial, 3u);
    EXPECT_TRUE(Uniform(next, 0xC0));
    // Asking again with nothing new gives the same frame.
    EXPECT_EQ(&frames.LatestFrame(), &next);
}

TEST(FrameExchangeTest, FramesOfOneSizeReuseThreeBuffers) {
    PresentedFrames frames;
    Source s(352, 288, 0x42, 0);
    std::set<const uint8_t*> buffers;
    for (int i = 0; i < 30; ++i) {
        frames.Present(s.Frame());
        // Two rounds in three present twice before the painter looks, so 50 presents meet 30 reads
        // and some frames are replaced unseen.
        if (i % 3 != 0) frames.Present(s.Frame());  // the display thread sometimes runs ahead
        buffers.insert(frames.LatestFrame().bgrx.data());
    }
    EXPECT_LE(buffers.size(), 3u);
}

TEST(FrameExchangeTest, APainterRacingThePresenterNeverSeesATornFrame) {
    PresentedFrames frames;
    constexpr int kFrames = 3000;
    std::atomic<bool> done{false};
    std::thread presenter([&] {
        std::vector<Source> sources;
        // Frame i gets serial i + 1 and the value (i % 4) * 50 + 1, so the fill bytes cycle
        // through 1, 51, 101 and 151 and the painter can work out the value from the serial alone.
        for (int v = 0; v < 4; ++v) sources.emplace_back(64, 48, static_cast<uint8_t>(v * 50 + 1), 4);
        for (int i = 0; i < kFrames; ++i) frames.Present(sources[i % 4].Frame());
        done = true;
    });
    uint64_t last = 0;
    int torn = 0, backwards = 0;
    // The deadline ends the loop if the last frame never arrives, so the test fails instead of
    // hanging.
    const auto until = std::chrono::steady_clock::now() + plat::testing::kWaitLimit;
    while ((!done || frames.LatestFrame().serial != static_cast<uint64_t>(kFrames)) &&
           std::chrono::steady_clock::now() < until) {
        const FrameBuffer& frame = frames.LatestFrame();
        // Nothing has been presented yet, and serial - 1 would wrap around below.
        if (frame.serial == 0) continue;
        // Equal serials are fine, since the painter may look twice between presents, and so are
        // gaps.
        if (frame.serial < last) ++backwards;
        last = frame.serial;
        // Serial 6 gives 5 % 4 = 1, so 51 is expected.
        const uint8_t expected = static_cast<uint8_t>(((frame.serial - 1) % 4) * 50 + 1);
        if (!Uniform(frame, expected)) ++torn;
    }
    // Joining first means no Present is still running when the final serial is read.
    presenter.join();
    EXPECT_EQ(frames.LatestFrame().serial, static_cast<uint64_t>(kFrames)) << "the last frame never showed";
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
}

TEST(FrameExchangeTest, OverlayPixelsAreKeptOnlyWhileShown) {
    PresentedFrames frames;
    // One luma byte per pixel and two quarter-size chroma planes: 512 + 128 + 128 = 768 bytes.
    std::vector<uint8_t> yv12(32 * 16 * 3 / 2, 0x80);
    OverlayFrame overlay;
    overlay.yv12 = yv12.data();
    overlay.width = 32;
    overlay.height = 16;
    overlay.shown = true;
    overlay.colourKey = 0x00640064;
    EXPECT_EQ(frames.Overlay(overlay), 1u);
    const OverlayBuffer& shown = frames.LatestOverlay();
    ASSERT_NE(shown.frame.yv12, nullptr);
    // The stored pointer leads to the buffer's own copy, not to the caller's vector.
    EXPECT_EQ(shown.frame.yv12, shown.pixels.data());
    EXPECT_EQ(shown.pixels, yv12);
    EXPECT_EQ(shown.frame.colourKey, 0x00640064u);

    // The caller's yv12 pointer stays set, so the null checked below comes from hiding the
    // overlay. Hiding still advances the serial.
    overlay.shown = false;
    frames.Overlay(overlay);
    const OverlayBuffer& hidden = frames.LatestOverlay();
    EXPECT_EQ(hidden.serial, 2u);
    EXPECT_FALSE(hidden.frame.shown);
    EXPECT_EQ(hidden.frame.yv12, nullptr);
}

// A direct frame is drawn in the buffer the window later paints from, with nothing copied: it
// shows at the client origin with no drawing over it, the painted one stays as it is while the
// next one is drawn, and a dropped one never shows.
TEST(FrameExchangeTest, DirectFramesAreDrawnInPlaceAndShownOnlyWhenKept) {
    PresentedFrames frames;
    Source earlier(6, 4, 0x22);
    PresentedFrame f = earlier.Frame();
    DrawOp text;
    text.kind = DrawOp::Kind::Text;
    // The earlier frame carries a drawing so that the empty list checked later proves the direct
    // frame did not inherit it.
    f.drawing = {text};
    ASSERT_EQ(frames.Present(f), 1u);

    FrameCanvas canvas = frames.BeginDraw({5, 3});
    ASSERT_TRUE(canvas);
    // 5 pixels of 4 bytes with no padding, which lets one fill of 60 bytes cover the three rows.
    EXPECT_EQ(canvas.pitch, 20);
    std::fill_n(canvas.bgrx, 5 * 3 * 4, 0x33);
    EXPECT_EQ(frames.EndDraw(true), 2u);
    const FrameBuffer& shown = frames.LatestFrame();
    EXPECT_EQ(shown.serial, 2u);
    EXPECT_EQ(shown.bgrx.data(), canvas.bgrx);
    EXPECT_EQ(shown.destination, (Rect{0, 0, 5, 3}));
    EXPECT_TRUE(shown.drawing.empty());
    EXPECT_TRUE(Uniform(shown, 0x33));

    canvas = frames.BeginDraw({5, 3});
    ASSERT_TRUE(canvas);
    EXPECT_NE(canvas.bgrx, shown.bgrx.data());  // never the buffer being painted
    std::fill_n(canvas.bgrx, 5 * 3 * 4, 0x44);
    EXPECT_EQ(frames.EndDraw(false), 0u);
    EXPECT_EQ(frames.FramesPresented(), 2u);
    EXPECT_TRUE(Uniform(frames.LatestFrame(), 0x33));
    EXPECT_FALSE(frames.BeginDraw({0, 3}));  // nothing to draw; nothing held either
    // Serial 3 follows 2 directly: neither the dropped drawing nor the refused one used up a
    // number.
    EXPECT_EQ(frames.Present(earlier.Frame()), 3u);
}

}  // namespace
}  // namespace plat
