#include <gtest/gtest.h>

#include <vector>

#include "codec/BlockCoding.h"
#include "codec/Prediction.h"

using namespace codec;

TEST(MotionVectorPrediction, MedianWithTheStandardsBorderRules) {
    const int w = 3;
    std::vector<MotionVector> v(9);
    v[0] = {4, -2};
    v[1] = {8, 6};
    v[2] = {-6, 10};
    v[3] = {2, 2};
    // First row: the left neighbour, or zero at the left edge.
    EXPECT_EQ(PredictMotionVector(v.data(), w, 0, 0), (MotionVector{0, 0}));
    EXPECT_EQ(PredictMotionVector(v.data(), w, 1, 0), (MotionVector{4, -2}));
    // Left edge of a lower row: left counts as zero; median(0, above, above-right).
    EXPECT_EQ(PredictMotionVector(v.data(), w, 0, 1), (MotionVector{4, 0}));
    // Interior: median(left, above, above-right).
    EXPECT_EQ(PredictMotionVector(v.data(), w, 1, 1), (MotionVector{2, 6}));
    // Right edge: above-right counts as zero.
    v[4] = {-4, 20};
    EXPECT_EQ(PredictMotionVector(v.data(), w, 2, 1), (MotionVector{-4, 10}));
}

TEST(MotionVectorPrediction, FcodeRangesAndWrapping) {
    EXPECT_EQ(FcodeFor(0), 1);
    EXPECT_EQ(FcodeFor(31), 1);
    EXPECT_EQ(FcodeFor(-32), 1);
    EXPECT_EQ(FcodeFor(32), 2);
    EXPECT_EQ(FcodeFor(-33), 2);
    EXPECT_EQ(FcodeFor(1023), 6);
    EXPECT_EQ(WrapVector(40, 1), 40 - 64);
    EXPECT_EQ(WrapVector(-40, 1), -40 + 64);
    EXPECT_EQ(WrapVector(31, 1), 31);
}

TEST(IntraPrediction, DirectionRuleAndDefaults) {
    IntraPredictionStore store;
    store.Reset(2, 2);
    // Nothing intra yet: all neighbours 1024, prediction from the left, DC 1024 / scaler.
    IntraPrediction p = store.Predict(0, 0, 0, 8);
    EXPECT_EQ(p.direction, 0);
    EXPECT_EQ(p.dcLevel, 128);
    EXPECT_EQ(p.ac, nullptr);
    EXPECT_EQ(store.Predict(0, 0, 0, 10).dcLevel, 102);  // (1024 + 5) / 10

    int16_t levels[64] = {};
    levels[0] = 50;   // DC 400
    levels[1] = 7;    // first row
    levels[8] = -3;   // first column
    store.Store(0, 0, 0, levels, 8);
    // Block 1 has A = block 0 (400), B = C = absent (1024): |A-B| = 624 >= |B-C| = 0 -> left.
    p = store.Predict(0, 0, 1, 8);
    EXPECT_EQ(p.direction, 0);
    EXPECT_EQ(p.dcLevel, 50);
    ASSERT_NE(p.ac, nullptr);
    EXPECT_EQ(p.ac[0], -3);
    // Block 2 has C = block 0 above (400), A = B = absent: |A-B| = 0 < |B-C| -> from above.
    p = store.Predict(0, 0, 2, 8);
    EXPECT_EQ(p.direction, 1);
    EXPECT_EQ(p.dcLevel, 50);
    EXPECT_EQ(p.ac[0], 7);

    int16_t residual[64] = {};
    residual[1] = 9;
    ApplyAcPrediction(residual, p, -1);
    EXPECT_EQ(residual[1], 2);
    ApplyAcPrediction(residual, p, +1);
    EXPECT_EQ(residual[1], 9);
    EXPECT_EQ(ScanDirection(true, 1), 1);
    EXPECT_EQ(ScanDirection(true, 0), 2);
    EXPECT_EQ(ScanDirection(false, 1), 0);
}

TEST(DcScaler, FollowsTheStandardsTable) {
    const int luma[32] = {0, 8, 8, 8, 8, 10, 12, 14, 16, 17, 18, 19, 20, 21, 22, 23,
                          24, 25, 26, 27, 28, 29, 30, 31, 32, 34, 36, 38, 40, 42, 44, 46};
    const int chroma[32] = {0, 8, 8, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14,
                            14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 20, 21, 22, 23, 24, 25};
    for (int q = 1; q < 32; ++q) {
        EXPECT_EQ(DcScaler(q, true), luma[q]) << q;
        EXPECT_EQ(DcScaler(q, false), chroma[q]) << q;
    }
}

TEST(ChromaVector, RoundsQuarterSamplesToHalfSamples) {
    const int luma[] = {0, 1, 2, 3, 4, 5, -1, -2, -3, -4, -5};
    const int chroma[] = {0, 1, 1, 1, 2, 3, -1, -1, -1, -2, -3};
    for (size_t i = 0; i < std::size(luma); ++i) {
        EXPECT_EQ(ChromaVector({luma[i], 0}).x, chroma[i]) << luma[i];
    }
}
