/*
 * Checks how AlignUp rounds addresses and pointers, and that the decimal colour factors become the
 * expected scaled integers.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "plat/pixels/Align.h"
#include "plat/pixels/FixedPoint.h"

namespace {

TEST(AlignUp, AlwaysMovesUpByAtMostOneWholeStep) {
    // An address already on a boundary still moves, by a full step: 0x1000 gives the same 0x1100
    // as 0x1001 and 0x10FF.
    EXPECT_EQ(plat::pixels::AlignUp(uintptr_t{0x1000}, 256), uintptr_t{0x1100});
    EXPECT_EQ(plat::pixels::AlignUp(uintptr_t{0x1001}, 256), uintptr_t{0x1100});
    EXPECT_EQ(plat::pixels::AlignUp(uintptr_t{0x10FF}, 256), uintptr_t{0x1100});
    EXPECT_EQ(plat::pixels::AlignUp(uintptr_t{0x1000}, 4096), uintptr_t{0x2000});
    EXPECT_EQ(plat::pixels::AlignUp(uintptr_t{0x1003}, 16), uintptr_t{0x1010});
    // The buffer itself is aligned to 256, so the first check below is sure to start on a boundary
    // and the second one byte past it.
    alignas(256) static unsigned char buffer[512 + 256];
    EXPECT_EQ(plat::pixels::AlignUp(buffer, 256), buffer + 256);
    EXPECT_EQ(plat::pixels::AlignUp(buffer + 1, 256), buffer + 256);
}

TEST(FixedPoint, RoundsTheScaledFactorsOfTheColourConversions) {
    // The scaled value is rounded to the nearest integer, not cut: 0.098 * 256 = 25.088 gives 25,
    // while 0.257 * 256 = 65.792 gives 66.
    EXPECT_EQ(plat::pixels::ToFixed256(0.098), 25);
    EXPECT_EQ(plat::pixels::ToFixed256(0.504), 129);
    EXPECT_EQ(plat::pixels::ToFixed256(0.257), 66);
    EXPECT_EQ(plat::pixels::ToFixed256(0.439), 112);
    EXPECT_EQ(plat::pixels::ToFixed256(0.368), 94);
    EXPECT_EQ(plat::pixels::ToFixed256(0.071), 18);
    EXPECT_EQ(plat::pixels::ToFixed256(0.291), 74);
    EXPECT_EQ(plat::pixels::ToFixed256(0.148), 38);
    EXPECT_EQ(plat::pixels::ToFixed8192(1.164), 9535);
    EXPECT_EQ(plat::pixels::ToFixed8192(2.018), 16531);
    EXPECT_EQ(plat::pixels::ToFixed8192(0.391), 3203);
    EXPECT_EQ(plat::pixels::ToFixed8192(0.813), 6660);
    EXPECT_EQ(plat::pixels::ToFixed8192(1.596), 13074);
}

}  // namespace
