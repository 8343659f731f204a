/*
 * Checks that the fast paths of block coding give the same results as the full computation. The
 * covered paths are skipping small residuals, reading levels directly as dequantised values,
 * adding DC-only blocks, adding residuals, and predicting from pictures without edges. Each test
 * computes an expected result the long way and compares levels or samples exactly. The fixture
 * runs them once with the plain C primitives and once with the detected ones, and fixed random
 * seeds make failures repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "codec/BitReader.h"
#include "codec/BitWriter.h"
#include "codec/BlockCoding.h"
#include "codec/MacroblockCoding.h"
#include "codec/VlcTables.h"
#include "codec/XvidPrimitives.h"

using namespace codec;

namespace {

// Twice the width of a block, so code that confuses width and stride gives wrong samples.
constexpr int kStride = 16;

// The inter levels of src - pred through the whole transform, with no shortcut.
bool FullTransformCodes(const uint8_t* src, const uint8_t* pred, int q, int16_t levels[64]) {
    alignas(16) int16_t residual[64];
    for (int i = 0; i < 64; ++i) {
        residual[i] = static_cast<int16_t>(src[(i / 8) * kStride + i % 8] - pred[(i / 8) * kStride + i % 8]);
    }
    // Works in place, so the residual holds coefficients from here on. The quantiser then returns
    // a value above 0 when at least one level is not zero.
    fdct(residual);
    return quant_h263_inter(levels, residual, static_cast<uint32_t>(q), QuantMatrices()) > 0;
}

// A residual of the given sign pattern scaled to an absolute sum just below `sum` (less where
// the samples would leave 0..255).
void MakeResidual(uint8_t* src, const uint8_t* pred, const int (&signs)[64], int sum) {
    // Counts the samples that take part; count-- below then tracks how many are still to come.
    int count = 0;
    for (int s : signs) count += s != 0;
    int left = sum - 1;
    for (int i = 0; i < 64; ++i) {
        // Dividing what is left by the samples still to come spreads the rounding, so the total is
        // met exactly. For a sum of 11 over three samples, 10 is split into 3, 3 and 4. The
        // division is skipped for a zero sign, so count is never 0 there.
        const int magnitude = signs[i] ? left / count-- : 0;
        left -= magnitude;
        const int at = (i / 8) * kStride + i % 8;
        src[at] = static_cast<uint8_t>(std::clamp(pred[at] + signs[i] * magnitude, 0, 255));
    }
}

class BlockCodingModes : public ::testing::TestWithParam<CpuMode> {
protected:
    // The primitives are shared by the whole process, so each test selects its mode first and
    // TearDown returns to detection for whatever runs next.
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
    // Values from 64 to 191 leave at least 64 steps on both sides before MakeResidual has to
    // clamp.
    for (auto& p : pred) p = static_cast<uint8_t>(64 + random() % 128);
    std::vector<std::array<int, 64>> patterns;
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            std::array<int, 64> p{};
            for (int i = 0; i < 64; ++i) {
                // Takes the sign of the basis function with horizontal frequency u and vertical
                // frequency v. A residual with these signs adds up in that one coefficient, the
                // hardest case for the limit. u = v = 0 gives the flat offset.
                const double c = std::cos((2 * (i % 8) + 1) * u * M_PI / 16) * std::cos((2 * (i / 8) + 1) * v * M_PI / 16);
                p[i] = c > 1e-9 ? 1 : (c < -1e-9 ? -1 : 0);
            }
            patterns.push_back(p);
        }
    }
    std::array<int, 64> single{};
    // Row 3, column 3: the whole sum lands on one sample, as far as clamping allows.
    single[27] = 1;
    patterns.push_back(single);
    for (int n = 0; n < 50; ++n) {
        std::array<int, 64> p{};
        for (auto& s : p) s = static_cast<int>(random() % 3) - 1;
        patterns.push_back(p);
    }
    for (int q = 1; q <= 31; ++q) {
        const int limit = static_cast<int>(ZeroResidualLimit(q));
        // A limit of 0 leaves no residual below it, so there is nothing to try.
        if (limit == 0) {
            continue;
        }
        for (const auto& pattern : patterns) {
            // Both signs are tried, so a quantiser that treated negative values differently would
            // show.
            for (int sign : {1, -1}) {
                int signs[64];
                for (int i = 0; i < 64; ++i) signs[i] = sign * pattern[i];
                // The absolute sum comes to limit - 1, the largest that still counts as below the
                // limit, unless clamping makes it smaller.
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
        // 31 and 40 share no factor, so each pairing of quantiser and spread comes up within 1240
        // rounds, and 2000 are run.
        const int q = 1 + n % 31;
        const int spread = 1 + n % 40;
        for (int i = 0; i < 8 * kStride; ++i) {
            pred[i] = static_cast<uint8_t>(random() % 256);
            // Moves each sample by -spread to spread. Small spreads with large quantisers favour
            // the skipped case, and the opposite favours real levels.
            src[i] = static_cast<uint8_t>(std::clamp(pred[i] + static_cast<int>(random() % (2 * spread + 1)) - spread, 0, 255));
        }
        alignas(16) int16_t expected[64] = {};
        alignas(16) int16_t levels[64] = {};
        const bool codes = FullTransformCodes(src, pred, q, expected);
        // The shortcut must agree on whether the block has levels at all; the levels themselves
        // are compared when it has.
        ASSERT_EQ(QuantiseInterResidual(src, pred, kStride, q, ZeroResidualLimit(q), levels), codes) << "picture " << n;
        if (codes) {
            ASSERT_TRUE(std::equal(levels, levels + 64, expected)) << "picture " << n;
        }
    }
}

// Inter macroblocks read straight into inverse quantised values, and DC-only blocks added as
// one value, reconstruct exactly what reading the levels block by block and the whole inverse
// transform give: for every quantiser, levels up to the escapes' limits, every DC value and
// any coded block pattern. The tables are kept across both primitive modes, as a decoder keeps
// them when the primitives are switched.
TEST_P(BlockCodingModes, InverseQuantisedReadsReconstructLikeTheWholeBlock) {
    static InterDequantTable dequant;
    static DcOnlyTransform dcOnly;
    std::mt19937 random(GetParam() == CpuMode::PlainC ? 3 : 5);
    std::vector<std::array<int16_t, 64>> blocks;
    // Steps of 7 from -2047 pass over 0, so each of these 585 blocks has a DC level to code.
    for (int dc = -2047; dc <= 2047; dc += 7) {
        std::array<int16_t, 64> b{};
        b[0] = static_cast<int16_t>(dc);
        blocks.push_back(b);
    }
    for (int n = 0; n < 600; ++n) {
        std::array<int16_t, 64> b{};
        const int count = 1 + static_cast<int>(random() % 20);
        // A third of the blocks may use the full level range, a third stays within 40 and a third
        // within 3, so that long and short codes both occur.
        const int span = n % 3 == 0 ? 2047 : (n % 3 == 1 ? 40 : 3);
        for (int k = 0; k < count; ++k) {
            const int level = static_cast<int>(random() % (2 * span + 1)) - span;
            b[random() % 64] = static_cast<int16_t>(level);
        }
        // Positions can repeat and levels can be 0, so one level is set to at least 1 to keep the
        // block from being empty.
        b[random() % 64] = static_cast<int16_t>(1 + random() % span);
        blocks.push_back(b);
    }
    constexpr int kPlane = 8 * kStride;
    for (int q = 1; q <= 31; ++q) {
        // Both tables are prepared again for each quantiser, before any block uses them.
        dequant.Prepare(q);
        dcOnly.Prepare();
        for (size_t first = 0; first < blocks.size(); first += 6) {
            // The first 100 groups set a single bit that walks through the six positions, which
            // gives DC-only blocks at each of them. Later groups use any pattern from 1 to 63.
            const int cbp = first < 600 ? 32 >> (first / 6 % 6) : 1 + static_cast<int>(random() % 63);
            std::vector<uint8_t> bytes(6 * 1024);
            BitWriter out(bytes.data(), bytes.size());
            for (int b = 0; b < 6; ++b) {
                if (BlockCoded(cbp, b)) {
                    // The number of blocks is not a multiple of 6, so the last group wraps round
                    // to the first blocks.
                    ASSERT_TRUE(PutCoefficients(out, blocks[(first + b) % blocks.size()].data(), kZigzagScan, 0, false));
                }
            }
            out.PadToWord();
            alignas(16) uint8_t expected[6][kPlane];
            alignas(16) uint8_t actual[6][kPlane];
            for (int b = 0; b < 6; ++b) {
                // Both sides start from the same random prediction. The whole plane is compared
                // later, so samples beside the block must stay unchanged too.
                for (int i = 0; i < kPlane; ++i) expected[b][i] = actual[b][i] = static_cast<uint8_t>(random() % 256);
            }
            // The reference path reads levels one block at a time and lets AddInterBlock do the
            // dequantising and the inverse transform.
            BitReader levelsIn(bytes.data(), bytes.size());
            for (int b = 0; b < 6; ++b) {
                if (!BlockCoded(cbp, b)) continue;
                alignas(16) int16_t levels[64] = {};
                ASSERT_TRUE(ReadInterBlock(levelsIn, levels));
                AddInterBlock(levels, q, expected[b], kStride);
            }
            BitReader valuesIn(bytes.data(), bytes.size());
            alignas(16) int16_t values[6][64];
            int ends[6];
            ASSERT_TRUE(ReadInterBlocksDequantised(valuesIn, cbp, dequant.ByLevel(), values, ends));
            // Both ways of reading must stop at the same bit, or the next macroblock would be read
            // from the wrong place.
            EXPECT_EQ(valuesIn.Position(), levelsIn.Position());
            for (int b = 0; b < 6; ++b) {
                if (!BlockCoded(cbp, b)) continue;
                const auto& levels = blocks[(first + b) % blocks.size()];
                const bool dcOnlyBlock = std::all_of(levels.begin() + 1, levels.end(), [](int16_t v) { return v == 0; });
                // An end of 1 has to mean that nothing but the DC is set, since the shortcut below
                // relies on it.
                EXPECT_EQ(ends[b] == 1, dcOnlyBlock);
                // Add can decline a value by returning false; the block then takes the whole
                // transform.
                if (ends[b] != 1 || !dcOnly.Add(values[b][0], actual[b], kStride)) {
                    AddDequantisedInterBlock(values[b], actual[b], kStride);
                }
                ASSERT_TRUE(std::equal(actual[b], actual[b] + kPlane, expected[b]))
                    << "quantiser " << q << ", block " << b << ", DC " << levels[0];
            }
        }
    }
}

// The residual is added to the prediction as xvidcore's add transfer adds it, saturated at
// both ends, for coefficients up to the largest the inverse quantiser gives.
TEST_P(BlockCodingModes, ResidualsAddLikeTheTransferPrimitive) {
    std::mt19937 random(17);
    for (int trial = 0; trial < 2000; ++trial) {
        alignas(16) int16_t coefficients[64] = {};
        // Every fourth trial spans -2048 to 2047; the others stay within 200 of 0.
        const int spread = trial % 4 == 0 ? 2048 : 200;
        const int count = 1 + static_cast<int>(random() % 64);
        for (int i = 0; i < count; ++i) {
            coefficients[random() % 64] = static_cast<int16_t>(static_cast<int>(random() % (2 * spread)) - spread);
        }
        std::array<uint8_t, 8 * kStride> expected;
        // Every third trial uses just 0 and 255, where almost any residual pushes samples into
        // saturation.
        for (auto& v : expected) v = trial % 3 == 0 ? (random() & 1 ? 255 : 0) : static_cast<uint8_t>(random());
        std::array<uint8_t, 8 * kStride> actual = expected;
        alignas(16) int16_t transformed[64];
        // The inverse transform overwrites its input, so it gets a copy and the function under
        // test receives the same coefficients.
        std::copy(coefficients, coefficients + 64, transformed);
        idct(transformed);
        transfer_16to8add(expected.data(), transformed, kStride);
        AddDequantisedInterBlock(coefficients, actual.data(), kStride);
        // Clears the MMX state that the primitives may leave behind, which would disturb later
        // floating-point code.
        emms();
        ASSERT_EQ(actual, expected) << "trial " << trial;
    }
}

// A picture without edges predicts, for every vector the decoder lets through, exactly what a
// picture with replicated edges predicts, at the picture's borders and with a coded area
// smaller than the allocated one.
TEST_P(BlockCodingModes, PicturesWithoutEdgesPredictLikeEdgedOnes) {
    std::mt19937 random(13);
    // The first size fills the allocation. The second leaves 6 columns and 10 rows of padding,
    // which prediction must see as replicated samples.
    for (const auto& [codedWidth, codedHeight] : {std::pair{48, 32}, std::pair{42, 22}}) {
        EdgedPicture edged, plain, edgedOut, plainOut;
        ASSERT_TRUE(edged.Allocate(48, 32) && edgedOut.Allocate(48, 32));
        ASSERT_TRUE(plain.Allocate(48, 32, 0) && plainOut.Allocate(48, 32, 0));
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane ? 24 : 48;
            const int h = plane ? 16 : 32;
            const int es = plane ? edged.ChromaStride() : edged.LumaStride();
            const int ps = plane ? plain.ChromaStride() : plain.LumaStride();
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // The same value goes into both pictures, so a difference in the output can
                    // come only from how the edges are handled.
                    const uint8_t v = static_cast<uint8_t>(random() % 256);
                    edged.Plane(plane)[y * es + x] = v;
                    plain.Plane(plane)[y * ps + x] = v;
                }
            }
        }
        edged.ExtendEdges(codedWidth, codedHeight);
        // Without edges this fills just the padding inside the allocation, and does nothing when
        // the coded size is the full 48 x 32.
        plain.ExtendEdges(codedWidth, codedHeight);
        for (int mby = 0; mby < 2; ++mby) {
            for (int mbx = 0; mbx < 3; ++mbx) {
                // The ranges reach beyond the picture on each side. A step of 3 still alternates
                // odd and even vertical components.
                for (int vy = -40; vy <= 80; vy += 3) {
                    for (int vx = -40; vx <= 100; vx += 1) {
                        // Both pictures are given the clamped vector. The picture without edges
                        // has no samples to read further out, so its prediction depends on this
                        // limit.
                        const MotionVector mv = ClampVectorToEdges(MotionVector{vx, vy}, mbx, mby, codedWidth, codedHeight);
                        // Switches between both rounding values from one vector to the next.
                        const int rounding = (vx + vy) & 1;
                        PredictMacroblock(edged, edgedOut, mbx, mby, mv, rounding);
                        PredictMacroblock(plain, plainOut, mbx, mby, mv, rounding);
                        for (int plane = 0; plane < 3; ++plane) {
                            const int size = plane ? 8 : 16;
                            const int es = plane ? edged.ChromaStride() : edged.LumaStride();
                            const int ps = plain.Plane(plane) == plain.Y() ? plain.LumaStride() : plain.ChromaStride();
                            for (int y = 0; y < size; ++y) {
                                // The strides differ between the two pictures, so the macroblock
                                // is located separately in each and compared row by row.
                                const uint8_t* a = edgedOut.Plane(plane) + (mby * size + y) * es + mbx * size;
                                const uint8_t* b = plainOut.Plane(plane) + (mby * size + y) * ps + mbx * size;
                                ASSERT_TRUE(std::equal(a, a + size, b))
                                    << "plane " << plane << " macroblock " << mbx << "," << mby << " vector " << mv.x
                                    << "," << mv.y << " coded " << codedWidth << "x" << codedHeight;
                            }
                        }
                    }
                }
            }
        }
    }
}

// Runs each TEST_P above in both modes and names the runs after them; Simd stands for whatever
// detection selects.
INSTANTIATE_TEST_SUITE_P(Primitives, BlockCodingModes, ::testing::Values(CpuMode::PlainC, CpuMode::Detect),
                         [](const auto& info) { return info.param == CpuMode::PlainC ? "PlainC" : "Simd"; });
