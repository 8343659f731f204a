/*
 * Checks the bit writer, the bit reader and the buffered reader, against fixed bytes and against
 * each other. Values written by one side are read back by the other, and the buffered reader is
 * compared step by step with the plain one. The limits get their own checks: a full output buffer,
 * reads beyond the data, and memory accesses past the last byte, which a protected page turns into
 * a fault.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "codec/BitReader.h"
#include "codec/BitWriter.h"

using namespace codec;

TEST(BitWriter, WritesMostSignificantBitFirst) {
    uint8_t buf[8] = {};
    BitWriter w(buf, sizeof buf);
    // 101 followed by 11111 makes 10111111, or 0xBF. The 24 bits written are then padded with a
    // zero byte to a 4-byte word.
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
        // The leading bits are zeros, so the byte's value comes from the stuffing alone: after 5
        // bits it is 011, or 3.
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
    // The writer is told of half the buffer; the 0xEE bytes behind it reveal any write too far.
    // The first Put fills the capacity, and the later ones must be dropped.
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
    // Reading exactly to the last bit does not count as exhausted; reading beyond it does.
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
        // 32 bits are handled apart, because shifting a 32-bit value by 32 is undefined.
        const uint32_t value = bits == 32 ? x : (x & ((1u << bits) - 1));
        // Stops before a value that would not fit, so each recorded value was written whole.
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

namespace {

// Bytes that end where an unreadable page begins: a read past them faults.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t size) : size_(size) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* m = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
        // The second page loses its access rights, and data() places the bytes so that the last
        // one touches it. The size must therefore not exceed one page.
        if (base_) mprotect(base_ + page_, page_, PROT_NONE);
    }
    ~GuardedBytes() {
        if (base_) munmap(base_, 2 * page_);
    }
    // Null when the mapping failed, which the test checks before using the bytes.
    uint8_t* data() { return base_ ? base_ + page_ - size_ : nullptr; }

private:
    size_t size_;
    size_t page_ = 0;
    uint8_t* base_ = nullptr;
};

}  // namespace

// The buffered reader reads what the reader reads, from any position, through refills at any
// fill level, with zero bits past the end, and never touches a byte beyond the last one.
TEST(BitBuffer, ReadsLikeTheReaderAndNeverPastTheLastByte) {
    uint32_t x = 777;
    for (size_t size = 1; size <= 24; ++size) {
        GuardedBytes bytes(size);
        ASSERT_NE(bytes.data(), nullptr);
        for (size_t i = 0; i < size; ++i) {
            x = x * 1103515245u + 12345u;
            bytes.data()[i] = static_cast<uint8_t>(x >> 24);
        }
        // Starts at each bit offset, including some up to 9 bits past the end.
        for (size_t start = 0; start <= size * 8 + 9; ++start) {
            BitReader reference(bytes.data(), size);
            reference.Skip(static_cast<int>(start));
            BitReader in = reference;
            BitBuffer buffer(in);
            // Carries on until at least 80 bits past the end, to cover the zeros delivered there.
            while (reference.Position() < size * 8 + 80) {
                x = x * 1103515245u + 12345u;
                // Extra refills at random moments meet the buffer at many different fill levels.
                if (x >> 31) buffer.Refill();
                ASSERT_GE(buffer.Count(), 1);
                // Takes 1 to 32 bits, but no more than the buffer holds. At least 1 is needed, as
                // the next lines shift a 64-bit value by 64 - n.
                const int n = 1 + static_cast<int>((x >> 16) % static_cast<uint32_t>(std::min(buffer.Count(), 32)));
                ASSERT_EQ(static_cast<uint32_t>(buffer.Bits() >> (64 - n)), reference.Peek(n))
                    << "size " << size << " start " << start << " at " << reference.Position();
                buffer.Consume(n);
                reference.Skip(n);
                ASSERT_EQ(buffer.Position(), reference.Position());
                ASSERT_EQ(buffer.Exhausted(), reference.Exhausted());
                if (buffer.Count() < 32) buffer.Refill();
                ASSERT_GE(buffer.Count(), BitBuffer::kRefilledBits - 32);
            }
            // Hands the position back to the plain reader, which must then stand where the
            // reference does.
            buffer.Store(in);
            EXPECT_EQ(in.Position(), reference.Position());
        }
    }
}
