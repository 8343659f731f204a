#pragma once
// The last seconds of a channel's coded video and audio: five one-second packets of ready AVI
// chunks ("00dc" / "01wb" head, then the data, no pad bytes). The packet being filled is the
// current second; completed ones are held for pre-record until written or overwritten.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "plat/SystemTime.h"

namespace rec {

constexpr int PRE_RECORD_PACKETS = 5;
constexpr size_t kRecordPacketBytes = 524288;
constexpr size_t kChunkHeadBytes = 8;

struct RecordPacket {
    uint8_t* data = nullptr;  // kRecordPacketBytes, 16-byte aligned
    size_t used = 0;
    int pictures = 0;
    SYSTEMTIME start{};
    int recordType = 0;
    int frameRate = 0;

    void Clear() {
        used = 0;
        pictures = 0;
    }
};

class PacketRing {
public:
    PacketRing();

    // At each picture: when the current packet has begun and `frameTime` lies in another second
    // than its start (earlier ones too, so a clock stepping back never stalls the ring), or a
    // split is asked for, the ring moves to the next packet. True when it moved.
    bool NextPacket(const SYSTEMTIME& frameTime, bool split);
    // How many held packets to write: with an event running, the newest pre-record ones; without,
    // the newest one when it is a normal recording; otherwise 0 and they stay held. Older packets
    // than those returned are emptied.
    int TrimPackets(bool eventRunning, int preRecordSeconds);

    // The n-th newest held packet (0 = the one completed last).
    RecordPacket& Held(int n);
    int HeldCount() const { return held_; }
    // Empties the n-th newest held packet and lets go of it; n must be the oldest held one.
    void ReleaseOldest();

    bool Begun() const { return begun_; }
    RecordPacket& Current() { return packets_[static_cast<size_t>(current_)]; }

    // A key picture starts the packet anew (start time, type, rate); a chunk that does not fit
    // is left out. True when the chunk was added.
    bool AddFrame(const uint8_t* picture, size_t length, bool key, const SYSTEMTIME& frameTime, int recordType,
                  int frameRate);
    bool AddAudio(const uint8_t* samples, size_t length);

    // Empties every packet: index 0, none held, not begun.
    void Reset();

private:
    bool Append(uint32_t fourCC, const uint8_t* bytes, size_t length);

    std::unique_ptr<uint8_t[]> storage_;
    std::array<RecordPacket, PRE_RECORD_PACKETS> packets_;
    int current_ = 0;
    int held_ = 0;
    bool begun_ = false;
};

// Same date and time down to the second.
bool SameSecond(const SYSTEMTIME& a, const SYSTEMTIME& b);

}  // namespace rec
