/*
 * Tests the packet ring for order, overwriting, length limits and waking a blocked reader. Packets
 * carry their own number as id, length and fill byte, so a popped packet shows which one it is and
 * whether it arrived whole. Single pushes are covered first, then bursts.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "channels/PacketRing.h"

namespace kvl {
namespace {

// Packet n holds n payload bytes of value n, so a wrong slot or a short copy shows in its last
// byte.
void PushNumbered(CPacketRing& ring, int n) {
    uint8_t head[kStreamHeadSize] = {};
    PutLe32(head, n);
    PutLe32(head + 4, STREAM_LIVE);
    std::vector<uint8_t> payload(static_cast<size_t>(n), static_cast<uint8_t>(n));
    ASSERT_TRUE(ring.Push(head, payload.data(), n));
}

TEST(PacketRing, FullRingKeepsTheTenNewestOldestFirst) {
    CPacketRing ring;
    // Eleven packets go into ten slots, so packet 1 is overwritten and 2 to 11 remain.
    for (int n = 1; n <= 11; ++n) PushNumbered(ring, n);
    EXPECT_EQ(ring.Count(), PACKET_RING_SLOTS);
    std::vector<uint8_t> out(kPacketSlotSize);
    for (int expected = 2; expected <= 11; ++expected) {
        ASSERT_TRUE(ring.Pop(out.data()));
        EXPECT_EQ(GetLe32(out.data()), expected);
        EXPECT_EQ(GetLe32(out.data() + 8), expected);
        EXPECT_EQ(out[kStreamHeadSize + expected - 1], expected);
    }
    EXPECT_EQ(ring.Count(), 0);
}

TEST(PacketRing, RefusesPayloadsOutsideTheSlot) {
    CPacketRing ring;
    uint8_t head[kStreamHeadSize] = {};
    std::vector<uint8_t> big(STREAM_MAX_PAYLOAD + 1);
    EXPECT_FALSE(ring.Push(head, big.data(), STREAM_MAX_PAYLOAD + 1));
    EXPECT_FALSE(ring.Push(head, big.data(), -1));
    // The limit itself is allowed, and the count of 1 shows that the two refused pushes stored
    // nothing.
    EXPECT_TRUE(ring.Push(head, big.data(), STREAM_MAX_PAYLOAD));
    EXPECT_EQ(ring.Count(), 1);
}

TEST(PacketRing, BlockedPopWakesForAPushAndForAStop) {
    CPacketRing ring;
    std::vector<uint8_t> out(kPacketSlotSize);
    bool popped = false;
    std::thread reader([&] { popped = ring.Pop(out.data()); });
    // The push may come before or after the reader starts to wait; the pop must succeed in both
    // orders. The join comes before popped is read, as the other thread writes it.
    PushNumbered(ring, 5);
    reader.join();
    EXPECT_TRUE(popped);
    EXPECT_EQ(GetLe32(out.data()), 5);

    // popped is still true from the first half, so false afterwards shows that this Pop returned
    // without a packet.
    std::thread stopped([&] { popped = ring.Pop(out.data()); });
    ring.Stop();
    stopped.join();
    EXPECT_FALSE(popped);
}

// A burst is what the stream thread hands over from one receive: whole packets back to back.
TEST(PacketRing, BurstKeepsTheTenNewestSkipsRefusedLengthsAndWakesTheReader) {
    std::vector<std::vector<uint8_t>> packets;
    for (int n = 1; n <= 13; ++n) {
        std::vector<uint8_t> packet(kStreamHeadSize + static_cast<size_t>(n), static_cast<uint8_t>(n));
        PutLe32(packet.data(), n);
        PutLe32(packet.data() + 4, STREAM_LIVE);
        PutLe32(packet.data() + 8, n == 7 ? STREAM_MAX_PAYLOAD + 1 : n);  // 7 is refused
        packets.push_back(std::move(packet));
    }
    std::vector<const uint8_t*> burst;
    for (const auto& p : packets) burst.push_back(p.data());

    CPacketRing ring;
    std::vector<uint8_t> head(kStreamHeadSize), payload(STREAM_MAX_PAYLOAD);
    bool popped = false;
    std::thread reader([&] { popped = ring.Pop(head.data(), payload.data()); });
    // A burst of one packet is enough to wake the reader waiting on the empty ring.
    ring.PushBurst(burst.data(), 1);
    reader.join();
    ASSERT_TRUE(popped);
    EXPECT_EQ(GetLe32(head.data()), 1);
    EXPECT_EQ(payload[0], 1);

    ring.PushBurst(burst.data(), static_cast<int>(burst.size()));
    EXPECT_EQ(ring.Count(), PACKET_RING_SLOTS);
    // Of 13 packets number 7 is refused, which leaves 12 for ten slots, so 1 and 2 are overwritten
    // and the rest come out in order.
    for (int expected : {3, 4, 5, 6, 8, 9, 10, 11, 12, 13}) {
        ASSERT_TRUE(ring.Pop(head.data(), payload.data()));
        EXPECT_EQ(GetLe32(head.data()), expected);
        EXPECT_EQ(GetLe32(head.data() + 8), expected);
        EXPECT_EQ(payload[static_cast<size_t>(expected) - 1], expected);
    }
    EXPECT_EQ(ring.Count(), 0);
}

}  // namespace
}  // namespace kvl
