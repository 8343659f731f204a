// The block interpolation gives what xvidcore's 8x8 interpolation gives, in its plain C paths
// and in the SIMD ones the processor selects, for every half-sample offset and rounding.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/HalfSampleInterpolation.h"
#include "codec/XvidPrimitives.h"

using namespace codec;

namespace {

constexpr int kStride = 40;

class HalfSampleInterpolation : public ::testing::TestWithParam<CpuMode> {
protected:
    void SetUp() override { InitCodecPrimitives(GetParam()); }
    void TearDown() override { InitCodecPrimitives(CpuMode::Detect); }
};

XvidInterpolate8x8Fn* Primitive(int halfX, int halfY) {
    return halfX && halfY ? interpolate8x8_halfpel_hv : (halfX ? interpolate8x8_halfpel_h : interpolate8x8_halfpel_v);
}

// Source samples: random, only the extremes (where a rounding error shows first), and smooth.
void FillSource(std::vector<uint8_t>& source, std::mt19937& random, int kind) {
    for (size_t i = 0; i < source.size(); ++i) {
        const uint32_t r = random();
        source[i] = kind == 0 ? static_cast<uint8_t>(r) : kind == 1 ? (r & 1 ? 255 : 0) : static_cast<uint8_t>(i * 7 + (r & 3));
    }
}

template <int Size>
void ExpectLikeThePrimitive(std::mt19937& random) {
    std::vector<uint8_t> source((Size + 2) * kStride);
    for (int trial = 0; trial < 300; ++trial) {
        FillSource(source, random, trial % 3);
        for (int half = 1; half < 4; ++half) {
            const int halfX = half >> 1;
            const int halfY = half & 1;
            for (int rounding = 0; rounding < 2; ++rounding) {
                std::vector<uint8_t> expected(Size * kStride, 0xEE);
                std::vector<uint8_t> actual(Size * kStride, 0xEE);
                for (int y = 0; y < Size; y += 8) {
                    for (int x = 0; x < Size; x += 8) {
                        Primitive(halfX, halfY)(expected.data() + y * kStride + x, source.data() + y * kStride + x,
                                                kStride, static_cast<uint32_t>(rounding));
                    }
                }
                InterpolateHalfSample<Size>(actual.data(), source.data(), kStride, halfX, halfY, rounding);
                emms();
                ASSERT_EQ(actual, expected) << "size " << Size << " half " << halfX << "," << halfY << " rounding "
                                            << rounding << " trial " << trial;
            }
        }
    }
}

}  // namespace

TEST_P(HalfSampleInterpolation, GivesWhatTheEightByEightPrimitivesGive) {
    std::mt19937 random(29);
    ExpectLikeThePrimitive<8>(random);
    ExpectLikeThePrimitive<16>(random);
}

INSTANTIATE_TEST_SUITE_P(Primitives, HalfSampleInterpolation, ::testing::Values(CpuMode::PlainC, CpuMode::Detect),
                         [](const auto& info) { return info.param == CpuMode::PlainC ? "PlainC" : "Simd"; });
