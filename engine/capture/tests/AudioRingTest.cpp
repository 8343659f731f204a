/*
 * Checks the ring that holds a channel's audio until a pass reads it: blocks of different lengths
 * go in, and one read hands back what is still held, oldest byte first, and leaves the ring empty.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rec/AudioRing.h"

namespace {

TEST(AudioRing, KeepsTheNewestBytesOldestFirst) {
    rec::AudioRing ring;
    std::vector<uint8_t> out(rec::AudioRing::kBytes);
    EXPECT_EQ(ring.Read(out.data()), 0);

    std::vector<uint8_t> written(12000);
    // Since 7 is odd, 256 bytes in a row all differ, so a result that is a few places off fails
    // the comparison.
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(i * 7);
    // In blocks of 1,024 like the boards deliver, wrapping the ring.
    for (size_t at = 0; at < written.size(); at += 1024) {
        // The last block is short: 11 blocks of 1,024 make 11,264, which leaves 736 of the 12,000
        // bytes.
        const size_t n = std::min<size_t>(1024, written.size() - at);
        ring.Write(written.data() + at, static_cast<int>(n));
    }
    ASSERT_EQ(ring.Read(out.data()), rec::AudioRing::kBytes);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), written.end() - rec::AudioRing::kBytes));
    EXPECT_EQ(ring.Read(out.data()), 0) << "reading empties the ring";

    const uint8_t three[3] = {1, 2, 3};
    ring.Write(three, 3);
    ASSERT_EQ(ring.Read(out.data()), 3);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
}

TEST(AudioRing, ABlockLongerThanTheRingKeepsItsEnd) {
    rec::AudioRing ring;
    std::vector<uint8_t> block(rec::AudioRing::kBytes + 500);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    ring.Write(block.data(), static_cast<int>(block.size()));
    std::vector<uint8_t> out(rec::AudioRing::kBytes);
    ASSERT_EQ(ring.Read(out.data()), rec::AudioRing::kBytes);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), block.end() - rec::AudioRing::kBytes));
}

}  // namespace
