#pragma once
#include <cstdint>
#include <memory>

#include "channels/ViewerDefs.h"
#include "plat/AutoEvent.h"
#include "plat/Lock.h"

namespace kvl {

// The ten newest stream packets of one decoding channel. The connection's stream thread pushes,
// the channel's decode thread pops; a push into a full ring overwrites the oldest packet, so a
// slow decoder skips pictures instead of falling behind.
class CPacketRing {
public:
    CPacketRing();

    // Copies the head and length payload bytes (length 0..STREAM_MAX_PAYLOAD; others are refused).
    bool Push(const uint8_t* head, const uint8_t* payload, int32_t length);
    // Pushes count whole packets (each a head followed by its payload, in order) under one
    // taking of the lock, and wakes the reader once; packets of a refused length are skipped.
    void PushBurst(const uint8_t* const* packets, int count);
    // Copies the oldest packet (head, then payload) into out, which holds kPacketSlotSize bytes;
    // blocks while the ring is empty. False, with nothing copied, once the ring is stopped.
    bool Pop(uint8_t* out) { return Pop(out, out + kStreamHeadSize); }
    // The same with the head (kStreamHeadSize bytes) and the payload (up to STREAM_MAX_PAYLOAD
    // bytes) copied to places of their own.
    bool Pop(uint8_t* head, uint8_t* payload);
    // Drops every packet held.
    void Clear();
    // Wakes a blocked pop and makes every later pop return false until Restart.
    void Stop();
    void Restart();
    int Count();

private:
    // Under the lock: copies one packet into the slot at the write index.
    void Store(const uint8_t* head, const uint8_t* payload, int32_t length);
    // After the lock: wakes the reader when a store found it waiting.
    void WakeReader(bool wake);

    // The reader's wake-up: a futex word, so a push that finds the reader waiting wakes it with one
    // system call and any other push makes none. A wake-up the reader finds stale is harmless,
    // since it looks at the ring again before it waits.
    plat::AutoEvent wake_;
    int stop_ = 0;
    std::unique_ptr<uint8_t[]> slots_;  // PACKET_RING_SLOTS x kPacketSlotSize
    plat::Lock lock_;
    int waiting_ = 0;
    int count_ = 0;
    int writeIndex_ = 0;
};

}  // namespace kvl
