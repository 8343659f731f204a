// The vector unpack routines against the plain ones and against the layouts themselves, on
// sizes that leave every kind of remainder after the vector blocks, and written into planes
// with pitches wider than the picture, as the encoder's edged input has.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "plat/CpuFeatures.h"
#include "rec/BoardUnpack.h"

namespace {

struct Planes {
    // Pitches wider than the picture, with guard bytes that must stay as they are.
    Planes(int width, int height) : width(width), height(height) {
        lumaPitch = width + 40;
        chromaPitch = width / 2 + 24;
        luma.assign(static_cast<size_t>(lumaPitch) * height, kGuard);
        u.assign(static_cast<size_t>(chromaPitch) * (height / 2), kGuard);
        v.assign(static_cast<size_t>(chromaPitch) * (height / 2), kGuard);
    }
    plat::pixels::PlanarTarget Target() { return {luma.data(), u.data(), v.data(), lumaPitch, chromaPitch}; }
    bool operator==(const Planes& o) const { return luma == o.luma && u == o.u && v == o.v; }

    static constexpr uint8_t kGuard = 0xA5;
    int width, height, lumaPitch, chromaPitch;
    std::vector<uint8_t> luma, u, v;
};

std::vector<uint8_t> Noise(size_t bytes, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(bytes);
    for (uint8_t& b : out) b = static_cast<uint8_t>(random());
    return out;
}

// Every instruction set this processor has, each alone on top of the ones it builds on.
std::vector<uint32_t> FeatureLevels() {
    std::vector<uint32_t> levels;
    const uint32_t have = plat::CpuFeatures();
    for (const uint32_t level : {uint32_t{plat::kCpuSse2}, plat::kCpuSse2 | plat::kCpuSsse3,
                                 plat::kCpuSse2 | plat::kCpuSsse3 | plat::kCpuAvx2}) {
        if ((have & level) == level) levels.push_back(level);
    }
    return levels;
}

enum class Layout { FourOneOne, LinePairs };

rec::UnpackPairs RoutineOf(const rec::BoardUnpackRoutines& r, Layout layout) {
    return layout == Layout::FourOneOne ? r.fourOneOne : r.linePairs;
}

// Unpacks the picture in pieces of `pairsPerCall` line pairs, as the capture channel does.
void Unpack(rec::UnpackPairs routine, const std::vector<uint8_t>& packed, Planes& out, int pairsPerCall) {
    const int pairs = out.height / 2;
    const size_t pairBytes = static_cast<size_t>(out.width) * 3;
    for (int first = 0; first < pairs; first += pairsPerCall) {
        const int end = std::min(pairs, first + pairsPerCall);
        routine(packed.data() + first * pairBytes, out.Target(), out.width, out.height, first, end);
    }
}

TEST(BoardUnpack, VectorRoutinesEqualThePlainOnesOnEverySizeAndLayout) {
    const std::vector<uint32_t> levels = FeatureLevels();
    if (levels.empty()) GTEST_SKIP() << "no vector instruction set on this processor";
    const rec::BoardUnpackRoutines plain = rec::SelectBoardUnpack(0);
    // Widths around the 8-, 16-, 32- and 64-pixel blocks; heights from one pair on. The vector
    // routines load words, so widths whose lines do not start on one (36, 100, ...) go the plain way.
    const int widths[] = {4, 8, 12, 28, 32, 36, 48, 60, 64, 68, 100, 124, 128, 132, 196, 336, 352, 356, 704, 720};
    const int heights[] = {2, 4, 6, 18, 288};
    unsigned seed = 1;
    for (const uint32_t level : levels) {
        const rec::BoardUnpackRoutines simd = rec::SelectBoardUnpack(level);
        for (const Layout layout : {Layout::FourOneOne, Layout::LinePairs}) {
            for (const int width : widths) {
                for (const int height : heights) {
                    SCOPED_TRACE(testing::Message() << simd.name << (layout == Layout::FourOneOne ? " 4:1:1 " : " line pairs ")
                                                    << width << "x" << height);
                    const std::vector<uint8_t> packed = Noise(static_cast<size_t>(width) * height * 3 / 2, seed++);
                    Planes expected(width, height), actual(width, height);
                    Unpack(RoutineOf(plain, layout), packed, expected, height / 2);
                    Unpack(RoutineOf(simd, layout), packed, actual, 3);
                    ASSERT_TRUE(expected == actual);
                }
            }
        }
    }
}

// The plain routines against the layouts as the boards define them, byte by byte.
TEST(BoardUnpack, PlainRoutinesFollowThePackedLayouts) {
    const int width = 12, height = 6;
    const std::vector<uint8_t> packed = Noise(static_cast<size_t>(width) * height * 3 / 2, 99);
    const rec::BoardUnpackRoutines plain = rec::SelectBoardUnpack(0);
    EXPECT_STREQ(plain.name, "plain");

    Planes four(width, height);
    Unpack(plain.fourOneOne, packed, four, 1);
    const int lineBytes = width * 3 / 2;
    for (int line = 0; line < height; ++line) {
        for (int g = 0; g < width / 4; ++g) {
            const uint8_t* group = packed.data() + line * lineBytes + 6 * g;
            const uint8_t* y = four.luma.data() + line * four.lumaPitch + 4 * g;
            EXPECT_EQ(y[0], group[0]);
            EXPECT_EQ(y[1], group[2]);
            EXPECT_EQ(y[2], group[4]);
            EXPECT_EQ(y[3], group[5]);
            if (line % 2 == 1) continue;
            const uint8_t* below = group + lineBytes;
            const uint8_t* u = four.u.data() + line / 2 * four.chromaPitch + 2 * g;
            const uint8_t* v = four.v.data() + line / 2 * four.chromaPitch + 2 * g;
            EXPECT_EQ(u[0], (group[1] + below[1]) >> 1);
            EXPECT_EQ(u[1], u[0]);
            EXPECT_EQ(v[0], (group[3] + below[3]) >> 1);
            EXPECT_EQ(v[1], v[0]);
        }
    }

    Planes pairs(width, height);
    Unpack(plain.linePairs, packed, pairs, 1);
    for (int k = 0; k < height / 2; ++k) {
        const uint8_t* line = packed.data() + k * 3 * width;
        const bool black = k == 0 || k == height / 2 - 1;
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(pairs.luma[(2 * k) * pairs.lumaPitch + x], black ? 0 : line[2 * x]);
            EXPECT_EQ(pairs.luma[(2 * k + 1) * pairs.lumaPitch + x], black ? 0 : line[2 * width + x]);
        }
        for (int i = 0; i < width / 2; ++i) {
            EXPECT_EQ(pairs.u[k * pairs.chromaPitch + i], black ? 128 : line[4 * i + 1]);
            EXPECT_EQ(pairs.v[k * pairs.chromaPitch + i], black ? 128 : line[4 * i + 3]);
        }
    }
}

TEST(BoardUnpack, TheRoutinesInUseAreTheBestThisProcessorRuns) {
    const std::vector<uint32_t> levels = FeatureLevels();
    const rec::BoardUnpackRoutines best = rec::SelectBoardUnpack(levels.empty() ? 0 : levels.back());
    EXPECT_EQ(rec::BoardUnpack().fourOneOne, best.fourOneOne);
    EXPECT_EQ(rec::BoardUnpack().linePairs, best.linePairs);
}

}  // namespace
