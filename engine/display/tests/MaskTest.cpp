/*
 * Checks that rec::PaintVideoMask sets masked luma to 0 and masked chroma to 128. Paint makes a
 * fresh picture per mask and counts those values for the table test. Counts cannot show position,
 * so the second test reads single samples.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rec/DisplayManager.h"

namespace {

constexpr int W = 352, H = 288;

struct Counted {
    int luma0 = 0, chroma128 = 0;
};

// Paints one mask over a picture of luma 200 and chroma 60, and counts what changed.
Counted Paint(const rec::VideoMask& mask, std::vector<uint8_t>* out = nullptr) {
    // Neither fill value equals a painted one, so an untouched sample is never counted.
    std::vector<uint8_t> picture(W * H * 3 / 2, 60);
    std::fill(picture.begin(), picture.begin() + W * H, 200);
    rec::PaintVideoMask(picture.data(), W, H, mask);
    Counted c;
    for (int i = 0; i < W * H; ++i) c.luma0 += picture[i] == 0;
    // Runs over both chroma planes, hence the factor 2 in the expected counts.
    for (size_t i = W * H; i < picture.size(); ++i) c.chroma128 += picture[i] == 128;
    if (out) *out = picture;
    return c;
}

TEST(VideoMask, PaintsTheHalfOpenRectangleOnly) {
    struct Case {
        rec::VideoMask mask;
        int luma, chroma;
    } cases[] = {
        {{1, 0, 0, 352, 288}, W * H, W * H / 2},    // the whole picture
        {{1, 10, 10, 10, 50}, 0, 0},                // empty: nothing
        {{1, 20, 30, 10, 40}, 0, 0},                // right before left: nothing
        {{1, 11, 11, 13, 13}, 4, 2},                // 2 x 2 luma, one chroma sample in each plane
        {{1, 100, 40, 160, 80}, 60 * 40, 2 * 30 * 20},
        {{1, -50, -50, 20, 10}, 20 * 10, 2 * 10 * 5},  // clamped to the picture
        {{1, 340, 280, 9999, 9999}, 12 * 8, 2 * 6 * 4},
    };
    for (const Case& c : cases) {
        const Counted got = Paint(c.mask);
        EXPECT_EQ(got.luma0, c.luma) << c.mask.left << "," << c.mask.top << "," << c.mask.right << "," << c.mask.bottom;
        EXPECT_EQ(got.chroma128, c.chroma) << c.mask.left << "," << c.mask.top;
    }
}

TEST(VideoMask, SmallMaskHitsExactPixels) {
    std::vector<uint8_t> p;
    Paint({1, 11, 11, 13, 13}, &p);
    // Includes a one-pixel border above and left of the mask, and below and right, to catch
    // overruns.
    for (int y = 10; y <= 13; ++y)
        for (int x = 10; x <= 13; ++x) EXPECT_EQ(p[y * W + x] == 0, x >= 11 && x <= 12 && y >= 11 && y <= 12);
    const uint8_t* u = p.data() + W * H;
    const uint8_t* v = u + W * H / 4;
    // Luma 11 halves to chroma 5, in columns and rows alike.
    EXPECT_EQ(u[5 * (W / 2) + 5], 128);
    EXPECT_EQ(v[5 * (W / 2) + 5], 128);
    // The right edge 13 halves to 6, which is exclusive, so column 6 keeps 60 although luma column
    // 12 is painted.
    EXPECT_EQ(u[5 * (W / 2) + 6], 60);
}

}  // namespace
