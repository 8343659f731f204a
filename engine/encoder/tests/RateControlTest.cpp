#include <gtest/gtest.h>

#include "encoder/RateControl.h"

using namespace encoder;

TEST(RateControl, DefaultsArePalQualityThree) {
    RateControl rc(25);
    EXPECT_EQ(rc.QualityIndex(), 3);
    EXPECT_EQ(rc.ByteRate(), 57344);
    EXPECT_EQ(rc.FrameDivisor(), 32);
    EXPECT_DOUBLE_EQ(rc.BytesPerPicture(), 1792.0);
    EXPECT_EQ(rc.CurrentQuantiser(), 4);
    EXPECT_EQ(RateControl(30).FrameDivisor(), 37);
}

TEST(RateControl, QualityTables) {
    const int rates[10] = {1310720, 819200, 458752, 327680, 229376, 163840, 327680, 131072, 81920, 32768};
    const int low[10] = {2, 3, 4, 5, 6, 7, 5, 7, 9, 12};
    const int high[10] = {3, 4, 5, 6, 7, 8, 6, 8, 10, 13};
    for (int i = 1; i <= 10; ++i) {
        RateControl rc;
        rc.SetQuality(i);
        EXPECT_EQ(rc.ByteRate(), rates[i - 1] / 8);
        // The quantiser never leaves the index's range, whatever the updates did.
        rc.Update(1, false, 0);
        EXPECT_EQ(rc.PickQuantiser(false), low[i - 1]);
        rc.Update(40, false, 0);
        EXPECT_EQ(rc.PickQuantiser(true), high[i - 1]);
    }
    // Index 7 has the byte rate of index 4 but the quantisers 5..6.
    RateControl seven;
    seven.SetQuality(7);
    EXPECT_EQ(seven.ByteRate(), 327680 / 8);
    EXPECT_EQ(seven.PickQuantiser(false), 5);
    // Out-of-range indexes clamp to 1..10.
    RateControl clamp;
    clamp.SetQuality(0);
    EXPECT_EQ(clamp.QualityIndex(), 1);
    clamp.SetQuality(42);
    EXPECT_EQ(clamp.QualityIndex(), 10);
}

TEST(RateControl, StreamQualityMaps) {
    const int expected[6] = {1, 1, 2, 3, 4, 5};
    for (int q = 0; q <= 5; ++q) EXPECT_EQ(MainStreamQualityIndex(q), expected[q]);
    EXPECT_EQ(MainStreamQualityIndex(6), 0);
    EXPECT_EQ(MainStreamQualityIndex(-1), 0);
    EXPECT_EQ(NetworkStreamQualityIndex(0), 7);
    EXPECT_EQ(NetworkStreamQualityIndex(3), 10);
    EXPECT_EQ(NetworkStreamQualityIndex(9), 10);
    RateControl net;
    net.SetFrameRate(5);
    net.SetQuality(NetworkStreamQualityIndex(3));
    EXPECT_EQ(net.FrameDivisor(), 12);
    EXPECT_EQ(net.ByteRate(), 32768 / 8);
    EXPECT_EQ(net.PickQuantiser(false), 12);
}

TEST(RateControl, UpdateFollowsThePictureSize) {
    RateControl rc;
    rc.SetQuality(3);     // 57,344 bytes per second
    rc.SetFrameRate(49);  // divisor 56: 1,024 bytes per picture
    ASSERT_DOUBLE_EQ(rc.BytesPerPicture(), 1024.0);
    struct Case {
        long bytes;
        bool key;
        int expected;
    } cases[] = {
        {2049, false, 11},  // above twice the target: up
        {2048, false, 10},  // not above: unchanged
        {666, false, 10},   // not below 0.65 x target (665.6): unchanged
        {665, false, 9},    // below: down
        {3072, true, 10},   // a key picture counts a third: 1,024, unchanged
        {6147, true, 11},   // 2,049: up
        {1994, true, 9},    // 664: down
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rc.Update(10, c.key, c.bytes), c.expected) << c.bytes << (c.key ? " key" : "");
    }
}

TEST(RateControl, KeyPictureStartsOneAboveAndResetsGoBackToFour) {
    RateControl rc;
    rc.SetQuality(1);  // 2..3
    EXPECT_EQ(rc.PickQuantiser(true), 3);
    EXPECT_EQ(rc.Update(3, true, 100000000), 4);  // unclamped here
    EXPECT_EQ(rc.PickQuantiser(false), 3);         // clamped at the next pick
    rc.SetFrameRate(10);
    EXPECT_EQ(rc.CurrentQuantiser(), 4);
}
