#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "codec/BlockCoding.h"
#include "codec/XvidPrimitives.h"

using namespace codec;

namespace {

constexpr int kStride = 16;

// The inter levels of src - pred through the whole transform, with no shortcut.
bool FullTransformCodes(const uint8_t* src, const uint8_t* pred, int q, int16_t levels[64]) {
    alignas(16) int16_t residual[64];
    for (int i = 0; i < 64; ++i) {
        residual[i] = static_cast<int16_t>(src[(i / 8) * kStride + i % 8] - pred[(i / 8) * kStride + i % 8]);
    }
    fdct(residual);
    return quant_h263_inter(levels, residual, static_cast<uint32_t>(q), QuantMatrices()) > 0;
}

// A residual of the given sign pattern scaled to an absolute sum just below `sum` (less where
// the samples would leave 0..255).
void MakeResidual(uint8_t* src, const uint8_t* pred, const int (&signs)[64], int sum) {
    int count = 0;
    for (int s : signs) count += s != 0;
    int left = sum - 1;
    for (int i = 0; i < 64; ++i) {
        const int magnitude = signs[i] ? left / count-- : 0;
        left -= magnitude;
        const int at = (i / 8) * kStride + i % 8;
        src[at] = static_cast<uint8_t>(std::clamp(pred[at] + signs[i] * magnitude, 0, 255));
    }
}

class BlockCodingModes : public ::testing::TestWithParam<CpuMode> {
protected:
    void SetUp() override { InitCodecPrimitives(GetParam()); }
    void TearDown() override { InitCodecPrimitives(CpuMode::Detect); }
};

}  // namespace

// Residuals just below the zero limit, shaped to put their energy where the transform gathers
// most of it (each DCT basis pattern, one sample, a flat offset, random signs), quantise to
// zero levels through the whole transform: skipping them loses nothing.
TEST_P(BlockCodingModes, ResidualsBelowTheZeroLimitHaveNoLevels) {
    std::mt19937 random(7);
    alignas(16) uint8_t pred[8 * kStride];
    alignas(16) uint8_t src[8 * kStride];
    for (auto& p : pred) p = static_cast<uint8_t>(64 + random() % 128);
    std::vector<std::array<int, 64>> patterns;
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            std::array<int, 64> p{};
            for (int i = 0; i < 64; ++i) {
                const double c = std::cos((2 * (i % 8) + 1) * u * M_PI / 16) * std::cos((2 * (i / 8) + 1) * v * M_PI / 16);
                p[i] = c > 1e-9 ? 1 : (c < -1e-9 ? -1 : 0);
            }
            patterns.push_back(p);
        }
    }
    std::array<int, 64> single{};
    single[27] = 1;
    patterns.push_back(single);
    for (int n = 0; n < 50; ++n) {
        std::array<int, 64> p{};
        for (auto& s : p) s = static_cast<int>(random() % 3) - 1;
        patterns.push_back(p);
    }
    for (int q = 1; q <= 31; ++q) {
        const int limit = static_cast<int>(ZeroResidualLimit(q));
        if (limit == 0) {
            continue;
        }
        for (const auto& pattern : patterns) {
            for (int sign : {1, -1}) {
                int signs[64];
                for (int i = 0; i < 64; ++i) signs[i] = sign * pattern[i];
                MakeResidual(src, pred, signs, limit);
                alignas(16) int16_t levels[64];
                EXPECT_FALSE(FullTransformCodes(src, pred, q, levels)) << "quantiser " << q;
            }
        }
    }
}

// Above the limit the shortcut codes exactly what the whole transform codes.
TEST_P(BlockCodingModes, ResidualLevelsMatchTheWholeTransform) {
    std::mt19937 random(11);
    alignas(16) uint8_t pred[8 * kStride];
    alignas(16) uint8_t src[8 * kStride];
    for (int n = 0; n < 2000; ++n) {
        const int q = 1 + n % 31;
        const int spread = 1 + n % 40;
        for (int i = 0; i < 8 * kStride; ++i) {
            pred[i] = static_cast<uint8_t>(random() % 256);
            src[i] = static_cast<uint8_t>(std::clamp(pred[i] + static_cast<int>(random() % (2 * spread + 1)) - spread, 0, 255));
        }
        alignas(16) int16_t expected[64] = {};
        alignas(16) int16_t levels[64] = {};
        const bool codes = FullTransformCodes(src, pred, q, expected);
        ASSERT_EQ(QuantiseInterResidual(src, pred, kStride, q, ZeroResidualLimit(q), levels), codes) << "picture " << n;
        if (codes) {
            ASSERT_TRUE(std::equal(levels, levels + 64, expected)) << "picture " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Primitives, BlockCodingModes, ::testing::Values(CpuMode::PlainC, CpuMode::Detect),
                         [](const auto& info) { return info.param == CpuMode::PlainC ? "PlainC" : "Simd"; });
