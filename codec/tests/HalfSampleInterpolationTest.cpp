// The block interpolation gives what xvidcore's 8x8 interpolation gives, in its plain C paths
// and in the SIMD ones the processor selects, for every half-sample offset and rounding.
#include <gtest/gtest.h>

#include <algorithm>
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

// The primitive's 8x8 interpolations over a Size x Size block (a copy at offset (0, 0)), at its
// one stride for source and destination.
std::vector<uint8_t> ByThePrimitive(int size, const std::vector<uint8_t>& source, int halfX, int halfY,
                                    int rounding) {
    std::vector<uint8_t> out(static_cast<size_t>(size) * kStride, 0xEE);
    for (int y = 0; y < size; y += 8) {
        for (int x = 0; x < size; x += 8) {
            if (!halfX && !halfY) {
                for (int row = 0; row < 8; ++row) {
                    std::copy_n(source.data() + (y + row) * kStride + x, 8, out.data() + (y + row) * kStride + x);
                }
                continue;
            }
            Primitive(halfX, halfY)(out.data() + y * kStride + x, source.data() + y * kStride + x, kStride,
                                    static_cast<uint32_t>(rounding));
        }
    }
    emms();
    return out;
}

// A block written at another stride, read back at kStride with the rest untouched (0xEE).
std::vector<uint8_t> AtSourceStride(const std::vector<uint8_t>& written, int size, int stride) {
    std::vector<uint8_t> out(static_cast<size_t>(size) * kStride, 0xEE);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < stride; ++x) {
            const uint8_t v = written[static_cast<size_t>(y * stride + x)];
            if (x < size) out[static_cast<size_t>(y * kStride + x)] = v;
            else if (v != 0xEE) out[static_cast<size_t>(y * kStride + x)] = 0;  // written outside the block
        }
    }
    return out;
}

constexpr int kDestinationStride = 24;

template <int Size>
void ExpectLikeThePrimitive(std::mt19937& random) {
    std::vector<uint8_t> source((Size + 2) * kStride);
    for (int trial = 0; trial < 300; ++trial) {
        FillSource(source, random, trial % 3);
        for (int half = 0; half < 4; ++half) {
            const int halfX = half >> 1;
            const int halfY = half & 1;
            for (int rounding = 0; rounding < 2; ++rounding) {
                const auto expected = ByThePrimitive(Size, source, halfX, halfY, rounding);
                std::vector<uint8_t> actual(Size * kDestinationStride, 0xEE);
                InterpolateHalfSample<Size>(actual.data(), kDestinationStride, source.data(), kStride, halfX, halfY,
                                            rounding);
                ASSERT_EQ(AtSourceStride(actual, Size, kDestinationStride), expected)
                    << "size " << Size << " half " << halfX << "," << halfY << " rounding " << rounding << " trial "
                    << trial;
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

// Two blocks in one pass come out as each would alone.
TEST_P(HalfSampleInterpolation, PairsGiveWhatEachBlockGivesAlone) {
    std::mt19937 random(31);
    std::vector<uint8_t> first(10 * kStride);
    std::vector<uint8_t> second(10 * kStride);
    for (int trial = 0; trial < 300; ++trial) {
        FillSource(first, random, trial % 3);
        FillSource(second, random, (trial + 1) % 3);
        for (int half = 1; half < 4; ++half) {
            for (int rounding = 0; rounding < 2; ++rounding) {
                std::vector<uint8_t> a(8 * kDestinationStride, 0xEE);
                std::vector<uint8_t> b(8 * kDestinationStride, 0xEE);
                InterpolateHalfSamplePair(a.data(), b.data(), kDestinationStride, first.data(), second.data(), kStride,
                                          half >> 1, half & 1, rounding);
                ASSERT_EQ(AtSourceStride(a, 8, kDestinationStride), ByThePrimitive(8, first, half >> 1, half & 1, rounding));
                ASSERT_EQ(AtSourceStride(b, 8, kDestinationStride), ByThePrimitive(8, second, half >> 1, half & 1, rounding));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Primitives, HalfSampleInterpolation, ::testing::Values(CpuMode::PlainC, CpuMode::Detect),
                         [](const auto& info) { return info.param == CpuMode::PlainC ? "PlainC" : "Simd"; });
