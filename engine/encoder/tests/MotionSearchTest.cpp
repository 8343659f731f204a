#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "codec/BlockCoding.h"
#include "codec/Picture.h"
#include "codec/XvidPrimitives.h"
#include "encoder/HalfSampleSad.h"
#include "plat/CpuFeatures.h"
#include "encoder/MotionSearch.h"

using codec::EdgedPicture;
using codec::MotionVector;

namespace {

constexpr int kSize = 96;

// A smooth reference, so that the cost falls steadily towards the true vector.
EdgedPicture SmoothReference() {
    EdgedPicture p;
    p.Allocate(kSize, kSize);
    p.Fill(128, 128);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const double v = 128 + 60 * std::sin(x / 5.0) + 40 * std::cos(y / 7.0);
            p.Y()[y * p.LumaStride() + x] = static_cast<uint8_t>(std::lround(v));
        }
    }
    p.ExtendEdges(kSize, kSize);
    return p;
}

}  // namespace

// The current macroblock is the reference's own prediction at a vector: the search finds that
// vector, half-sample components included, at no difference.
TEST(MotionSearch, FindsWholeAndHalfSampleShiftsOfASmoothPicture) {
    codec::EnsureCodecPrimitives();
    const EdgedPicture reference = SmoothReference();
    const struct {
        MotionVector vector;
        int rounding;
    } cases[] = {
        {{0, 0}, 0},  {{2, 0}, 0},  {{1, 0}, 0}, {{0, 1}, 1}, {{1, 1}, 0},
        {{-3, 2}, 1}, {{4, -1}, 0}, {{-1, -1}, 1}, {{5, 3}, 0},
    };
    for (const auto& c : cases) {
        EdgedPicture current;
        current.Allocate(kSize, kSize);
        codec::PredictMacroblock(reference, current, 2, 2, c.vector, c.rounding);
        encoder::MotionSearch search;
        ASSERT_TRUE(search.Allocate(kSize, kSize));
        search.Prepare(reference, c.rounding);
        const uint8_t* block = current.Y() + 2 * 16 * current.LumaStride() + 2 * 16;
        const auto r = search.Search(block, 2, 2, MotionVector{}, nullptr, 0, 1, 4);
        EXPECT_EQ(c.vector, r.vector) << c.vector.x << "," << c.vector.y << " found " << r.vector.x << ","
                                      << r.vector.y;
        EXPECT_EQ(0u, r.sad) << c.vector.x << "," << c.vector.y;
    }
}

// The one-pass half-sample SAD equals the SAD against the block that xvidcore's interpolation
// builds, for every half-sample position, both roundings and samples over the whole range.
TEST(MotionSearch, HalfSampleSadMatchesTheInterpolatedBlock) {
    codec::EnsureCodecPrimitives();
    constexpr int kStride = 48;
    std::mt19937 random(5);
    alignas(16) uint8_t reference[18 * kStride];
    alignas(16) uint8_t current[16 * kStride];
    alignas(16) uint8_t interpolated[16 * kStride];
    for (int n = 0; n < 300; ++n) {
        // Every third block is extreme (0 and 255 only), where a sum or mean could overflow.
        for (auto& r : reference) r = static_cast<uint8_t>(n % 3 == 0 ? (random() & 1) * 255 : random() % 256);
        for (auto& c : current) c = static_cast<uint8_t>(random() % 256);
        for (int half = 1; half <= 3; ++half) {
            XvidInterpolate8x8Fn* interpolate = half == 1   ? interpolate8x8_halfpel_v
                                                : half == 2 ? interpolate8x8_halfpel_h
                                                            : interpolate8x8_halfpel_hv;
            for (uint32_t rounding = 0; rounding < 2; ++rounding) {
                for (int b = 0; b < 4; ++b) {
                    const int offset = (b >> 1) * 8 * kStride + (b & 1) * 8;
                    interpolate(interpolated + offset, reference + offset, kStride, rounding);
                }
                const uint32_t expected = sad16(current, interpolated, kStride, UINT32_MAX);
                ASSERT_EQ(expected, encoder::HalfSampleSad16(current, reference, kStride, half, static_cast<int>(rounding)))
                    << "block " << n << " half " << half << " rounding " << rounding;
                // Each routine a feature mask can pick: plain, SSE2, and the processor's widest.
                for (const uint32_t features : {0u, uint32_t{plat::kCpuSse2}, plat::CpuFeatures()}) {
                    ASSERT_EQ(expected, encoder::SelectHalfSampleSad(features)(current, reference, kStride, half,
                                                                              static_cast<int>(rounding)))
                        << "features " << features << " block " << n << " half " << half << " rounding " << rounding;
                }
            }
        }
    }
}
