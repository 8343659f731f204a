/*
 * Hands stream packets from a pushing thread to a reader through a fixed ring of slots, where a
 * full ring overwrites its oldest packet instead of blocking the pusher. Indices, count and flags
 * change under the lock, while the reader waits on an event outside it. Stop ends a waiting Pop,
 * and Restart must come before Pop can deliver again.
 */
#include "channels/PacketRing.h"

#include <cstring>

namespace kvl {

CPacketRing::CPacketRing() : slots_(new uint8_t[PACKET_RING_SLOTS * kPacketSlotSize]) {}

// The caller holds the lock and has checked the length, which is written over the one in the head
// because Pop copies by it.
void CPacketRing::Store(const uint8_t* head, const uint8_t* payload, int32_t length) {
    uint8_t* slot = slots_.get() + static_cast<size_t>(writeIndex_) * kPacketSlotSize;
    std::memcpy(slot, head, kStreamHeadSize);
    PutLe32(slot + 8, length);
    if (length > 0) std::memcpy(slot + kStreamHeadSize, payload, static_cast<size_t>(length));
    writeIndex_ = (writeIndex_ + 1) % PACKET_RING_SLOTS;
    if (count_ < PACKET_RING_SLOTS) ++count_;
}

void CPacketRing::WakeReader(bool wake) {
    // Woken outside the lock: the reader's first step is to take it, and it would only block
    // on it again while this thread still held it.
    if (wake) wake_.Set();
}

bool CPacketRing::Push(const uint8_t* head, const uint8_t* payload, int32_t length) {
    if (length < 0 || length > STREAM_MAX_PAYLOAD) return false;
    bool wake = false;
    {
        plat::ScopedLock guard(lock_);
        Store(head, payload, length);
        // The flag is cleared as the wake-up is decided, so later pushes skip the signal until the
        // reader waits again.
        wake = waiting_ != 0;
        waiting_ = 0;
    }
    WakeReader(wake);
    return true;
}

void CPacketRing::PushBurst(const uint8_t* const* packets, int count) {
    bool wake = false;
    {
        plat::ScopedLock guard(lock_);
        for (int i = 0; i < count; ++i) {
            const int32_t length = GetLe32(packets[i] + 8);
            if (length < 0 || length > STREAM_MAX_PAYLOAD) continue;
            Store(packets[i], packets[i] + kStreamHeadSize, length);
            wake = wake || waiting_ != 0;
            waiting_ = 0;
        }
    }
    WakeReader(wake);
}

bool CPacketRing::Pop(uint8_t* head, uint8_t* payload) {
    lock_.Enter();
    while (count_ == 0) {
        if (stop_) {
            lock_.Leave();
            return false;
        }
        // Set under the lock, so a push that comes after the count was seen as zero finds the flag
        // and signals.
        waiting_ = 1;
        lock_.Leave();
        wake_.Wait();
        lock_.Enter();
    }
    // A stop wins over queued packets, which stay in the ring.
    if (stop_) {
        lock_.Leave();
        return false;
    }
    // With ten slots, writeIndex_ 3 and count_ 5 give (3 - 5 + 10) % 10 = 8; adding the slot count
    // avoids a negative remainder.
    const int oldest = (writeIndex_ - count_ + PACKET_RING_SLOTS) % PACKET_RING_SLOTS;
    const uint8_t* slot = slots_.get() + static_cast<size_t>(oldest) * kPacketSlotSize;
    const int32_t length = GetLe32(slot + 8);
    std::memcpy(head, slot, kStreamHeadSize);
    std::memcpy(payload, slot + kStreamHeadSize, static_cast<size_t>(length));
    --count_;
    lock_.Leave();
    return true;
}

void CPacketRing::Clear() {
    plat::ScopedLock guard(lock_);
    count_ = 0;
}

void CPacketRing::Stop() {
    {
        plat::ScopedLock guard(lock_);
        stop_ = 1;
    }
    wake_.Set();
}

void CPacketRing::Restart() {
    plat::ScopedLock guard(lock_);
    stop_ = 0;
}

int CPacketRing::Count() {
    plat::ScopedLock guard(lock_);
    return count_;
}

}  // namespace kvl
