#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "encoder/FrameEncoder.h"
#include "encoder/MotionDetection.h"
#include "encoder/MotionTrigger.h"
#include "encoder/NoVideoStore.h"
#include "testkit/SyntheticScene.h"

using namespace encoder;

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kMbWidth = kWidth / 16;
constexpr int kMbCount = kMbWidth * (kHeight / 16);

struct Pair {
    uint8_t current[8 * 16];
    uint8_t reference[8 * 16];
    Pair(uint8_t cur, uint8_t ref) {
        std::memset(current, cur, sizeof current);
        std::memset(reference, ref, sizeof reference);
    }
    bool Hit(int threshold) const { return BlockDiff16(current, 16, reference, 16, threshold); }
};

}  // namespace

TEST(BlockDiff16, WholeBlocksOfOneSignHit) {
    EXPECT_TRUE(Pair(120, 100).Hit(10));   // all brighter by 20
    EXPECT_TRUE(Pair(100, 120).Hit(10));   // all darker by 20
    EXPECT_FALSE(Pair(110, 100).Hit(10));  // exactly the threshold is no hit
    EXPECT_FALSE(Pair(100, 100).Hit(0));
    // 200 brighter reads as -56 modulo 256: a darkening beyond 50, but not a brightening.
    EXPECT_TRUE(Pair(250, 50).Hit(50));
    EXPECT_FALSE(Pair(250, 50).Hit(60));
    // Thresholds of 127 and more can never hit.
    EXPECT_FALSE(Pair(255, 0).Hit(127));
}

TEST(BlockDiff16, OnePixelUnchangedOrMixedSignsIsNoHit) {
    // Only the 4x4 block of columns 4..7 and rows 4..7 changed.
    Pair p(100, 100);
    for (int row = 4; row < 8; ++row)
        for (int col = 4; col < 8; ++col) p.current[row * 16 + col] = 150;
    EXPECT_TRUE(p.Hit(20));
    p.current[5 * 16 + 6] = 100;  // one pixel of it unchanged
    EXPECT_FALSE(p.Hit(20));
    p.current[5 * 16 + 6] = 50;   // one pixel darker instead: mixed signs
    EXPECT_FALSE(p.Hit(20));
    // Changes spread over two blocks, none whole, are no hit either.
    Pair q(100, 100);
    for (int row = 0; row < 4; ++row)
        for (int col = 2; col < 6; ++col) q.current[row * 16 + col] = 160;
    EXPECT_FALSE(q.Hit(20));
}

TEST(MotionDetection, ReportsMotionInsideTheMaskOnly) {
    testkit::SyntheticScene scene(kWidth, kHeight);
    auto still = scene.Render(0);
    auto moved = still;
    // A square over macroblock (10, 8) only, 100 brighter in the second picture.
    for (int y = 8 * 16 + 2; y < 8 * 16 + 14; ++y) {
        for (int x = 10 * 16 + 1; x < 10 * 16 + 15; ++x) {
            still[y * kWidth + x] = 60;
            moved[y * kWidth + x] = 160;
        }
    }
    std::vector<int32_t> all(kMbCount, 1), none(kMbCount, 0), only(kMbCount, 0), others(kMbCount, 1);
    only[8 * kMbWidth + 10] = 1;
    others[8 * kMbWidth + 10] = 0;
    EXPECT_TRUE(DetectMotion(moved.data(), still.data(), kWidth, kHeight, all.data(), 30));
    EXPECT_TRUE(DetectMotion(moved.data(), still.data(), kWidth, kHeight, only.data(), 30));
    EXPECT_FALSE(DetectMotion(moved.data(), still.data(), kWidth, kHeight, others.data(), 30));
    EXPECT_FALSE(DetectMotion(moved.data(), still.data(), kWidth, kHeight, none.data(), 30));
    EXPECT_FALSE(DetectMotion(still.data(), still.data(), kWidth, kHeight, all.data(), 0));
}

TEST(MotionDetection, EncoderReportsMovementAgainstTheRefreshedReference) {
    NoVideoStore::Instance().Clear();
    testkit::SyntheticScene scene(kWidth, kHeight);
    auto e = FrameEncoder::Create(kWidth, kHeight, 9);
    std::vector<uint8_t> out(524288);
    std::vector<int32_t> mask(kMbCount, 1);
    auto encode = [&](int picture, bool inter, bool refresh, bool noVideo = false) {
        scene.Render(picture, e->InputBuffer());
        EncodeParams p;
        p.width = kWidth;
        p.height = kHeight;
        p.inter = inter;
        p.noVideo = noVideo;
        p.motion = 1;
        p.motionMask = mask.data();
        p.motionThreshold = 20;
        p.motionRefresh = refresh;
        p.output = out.data();
        p.outputCapacity = out.size();
        e->Encode(p);
        return p.motion;
    };
    EXPECT_EQ(encode(0, false, true), kMotionMovement);  // against the initial all-zero reference
    EXPECT_EQ(encode(0, true, false), kMotionNone);  // the same picture again: a still scene
    EXPECT_EQ(encode(0, true, false), kMotionNone);
    EXPECT_EQ(encode(6, true, false), kMotionMovement);  // the objects moved
    EXPECT_EQ(encode(6, true, true), kMotionMovement);   // still against the old reference, then refreshed
    EXPECT_EQ(encode(6, true, false), kMotionNone);
    // The signal going away and coming back is the higher level, whatever the mask says.
    std::fill(mask.begin(), mask.end(), 0);
    EXPECT_EQ(encode(6, true, false, true), kMotionSignalChanged);
    EXPECT_EQ(encode(6, true, false, false), kMotionSignalChanged);
    EXPECT_EQ(encode(20, true, false), kMotionNone);  // nothing is watched
    NoVideoStore::Instance().Clear();
}

TEST(MotionTrigger, FiresOnTheThirdPictureWithMotionOrAtOnceOnSignalChange) {
    MotionTrigger t;
    EXPECT_FALSE(t.OnPicture(1, 10));
    EXPECT_FALSE(t.OnPicture(1, 11));
    for (int i = 0; i < 60 * 25; ++i) EXPECT_FALSE(t.OnPicture(0, 12 + i));  // a minute without motion
    EXPECT_TRUE(t.OnPicture(1, 2000));
    EXPECT_EQ(t.Count(), 0);
    // A lost or returning signal fires at once once more than two pictures were coded.
    EXPECT_TRUE(t.OnPicture(2, 3));
    MotionTrigger early;
    EXPECT_FALSE(early.OnPicture(2, 2));
    EXPECT_FALSE(early.OnPicture(1, 3));
    EXPECT_TRUE(early.OnPicture(1, 4));
}
