#include <gtest/gtest.h>

#include <vector>

#include "codec/BitReader.h"
#include "codec/BitWriter.h"

using namespace codec;

TEST(BitWriter, WritesMostSignificantBitFirst) {
    uint8_t buf[8] = {};
    BitWriter w(buf, sizeof buf);
    w.Put(0b101, 3);
    w.Put(0x1F, 5);
    w.Put(0xABCD, 16);
    w.PadToWord();
    EXPECT_EQ(buf[0], 0xBF);
    EXPECT_EQ(buf[1], 0xAB);
    EXPECT_EQ(buf[2], 0xCD);
    EXPECT_EQ(buf[3], 0x00);
    EXPECT_EQ(w.ByteLength(), 4u);
    EXPECT_FALSE(w.Overflowed());
}

TEST(BitWriter, StuffingIsOneToEightBits) {
    // After k bits of a byte the stuffing is 8 - k bits: "0", "01", ... "01111111".
    for (int used = 0; used < 8; ++used) {
        uint8_t buf[4] = {};
        BitWriter w(buf, sizeof buf);
        w.Put(0, used);
        w.Stuff();
        w.PadToWord();
        const int stuffBits = 8 - used;
        EXPECT_EQ(w.BitPosition(), 32u) << used;
        EXPECT_EQ(buf[0], (1 << (stuffBits - 1)) - 1) << used;
    }
}

TEST(BitWriter, NeverWritesPastCapacity) {
    std::vector<uint8_t> buf(8, 0xEE);
    BitWriter w(buf.data(), 4);
    for (int i = 0; i < 4; ++i) {
        w.Put(0xFFFFFFFFu, 32);
    }
    w.PadToWord();
    EXPECT_TRUE(w.Overflowed());
    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ(buf[i], 0xEE);
    }
}

TEST(BitReader, ReadsZerosPastTheEndAndReportsIt) {
    const uint8_t data[3] = {0xA5, 0xFF, 0x01};
    BitReader r(data, sizeof data);
    EXPECT_EQ(r.Read(4), 0xAu);
    EXPECT_EQ(r.Read(12), 0x5FFu);
    EXPECT_EQ(r.Read(8), 0x01u);
    EXPECT_FALSE(r.Exhausted());
    EXPECT_EQ(r.Read(32), 0u);
    EXPECT_TRUE(r.Exhausted());
}

TEST(BitReader, PeekAtEveryBitOffsetMatchesWriter) {
    std::vector<uint8_t> buf(64);
    BitWriter w(buf.data(), buf.size());
    uint32_t x = 12345;
    std::vector<std::pair<uint32_t, int>> written;
    for (int i = 0; i < 60; ++i) {
        x = x * 1103515245u + 12345u;
        const int bits = 1 + static_cast<int>(x >> 27);  // 1..32
        const uint32_t value = bits == 32 ? x : (x & ((1u << bits) - 1));
        if (w.BitPosition() + bits > buf.size() * 8) break;
        w.Put(value, bits);
        written.emplace_back(value, bits);
    }
    w.PadToWord();
    BitReader r(buf.data(), buf.size());
    for (auto [value, bits] : written) {
        EXPECT_EQ(r.Read(bits), value);
    }
}
