// The inverse DCT gives what xvidcore's selected inverse DCT gives, in its plain C paths and in
// the SIMD ones the processor selects; its copy of the SSE2 transform gives what that gives,
// through either row pass, for inverse quantised blocks and for any 16-bit values.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "codec/InverseTransform.h"
#include "codec/XvidPrimitives.h"

using namespace codec;

namespace {

using Block = std::array<int16_t, 64>;

// Blocks of the kinds a transform meets, and the kinds that push its saturating arithmetic:
// a few coefficients, coefficients in every row, one coefficient, whole 16-bit values, and
// the extremes only.
Block RandomBlock(std::mt19937& random, int kind) {
    alignas(16) Block b{};
    const auto value = [&](int range) { return static_cast<int16_t>(static_cast<int>(random() % (2 * range + 1)) - range); };
    switch (kind) {
    case 0:
        for (int n = static_cast<int>(random() % 12); n >= 0; --n) b[random() % 64] = value(2048);
        break;
    case 1:
        for (auto& c : b) c = random() % 3 == 0 ? value(300) : 0;
        break;
    case 2:
        b[random() % 64] = value(2048);
        break;
    case 3:
        for (auto& c : b) c = static_cast<int16_t>(random());
        break;
    default:
        for (auto& c : b) c = random() % 3 == 0 ? 0 : (random() & 1 ? 32767 : -32768);
        break;
    }
    return b;
}

constexpr int kKinds = 5;

class InverseTransformTest : public ::testing::TestWithParam<CpuMode> {
protected:
    void SetUp() override { InitCodecPrimitives(GetParam()); }
    void TearDown() override { InitCodecPrimitives(CpuMode::Detect); }
};

}  // namespace

TEST_P(InverseTransformTest, GivesWhatTheSelectedPrimitiveGives) {
    std::mt19937 random(41);
    for (int trial = 0; trial < 20000; ++trial) {
        alignas(16) Block expected = RandomBlock(random, trial % kKinds);
        alignas(16) Block actual = expected;
        idct(expected.data());
        InverseTransform(actual.data());
        ASSERT_EQ(actual, expected) << "trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(Primitives, InverseTransformTest, ::testing::Values(CpuMode::PlainC, CpuMode::Detect),
                         [](const auto& info) { return info.param == CpuMode::PlainC ? "PlainC" : "Simd"; });

// Both row passes against the SSE2 primitive itself, whichever transform is selected.
TEST(InverseTransformCopy, BothRowPassesGiveWhatTheSse2PrimitiveGives) {
    std::mt19937 random(43);
    bool avx2 = true;
    for (int trial = 0; trial < 100000; ++trial) {
        alignas(16) Block expected = RandomBlock(random, trial % kKinds);
        alignas(16) Block narrow = expected;
        alignas(16) Block wide = expected;
        idct_sse2_skal(expected.data());
        ASSERT_TRUE(inverse_transform_paths::Sse2(narrow.data()));
        ASSERT_EQ(narrow, expected) << "128-bit rows, trial " << trial;
        avx2 = inverse_transform_paths::Avx2(wide.data());
        if (avx2) {
            ASSERT_EQ(wide, expected) << "256-bit rows, trial " << trial;
        }
    }
    if (!avx2) GTEST_SKIP() << "no AVX2 here; the 256-bit row pass was not run";
}
