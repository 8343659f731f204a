/*
 * Keeps the latest seconds of recording in memory as ready AVI chunks, so that an event can be
 * recorded with what came before it. NextPacket finishes a packet when the second changes or a
 * split is asked for, TrimPackets then says how many finished ones are to be written, and a key
 * picture given to AddFrame starts the next. Until that key picture, other pictures and audio are
 * refused.
 */
#include "rec/PacketRing.h"

#include <algorithm>
#include <cstring>

#include "plat/pixels/Align.h"
#include "Recbase.h"
#include "fmt/AviLayout.h"

namespace rec {
namespace {

constexpr size_t kPacketAlignment = 16;

void PutLe32(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

bool SameSecond(const SYSTEMTIME& a, const SYSTEMTIME& b) {
    return a.wSecond == b.wSecond && a.wMinute == b.wMinute && a.wHour == b.wHour && a.wDay == b.wDay &&
           a.wMonth == b.wMonth && a.wYear == b.wYear;
}

PacketRing::PacketRing()
    : storage_(new uint8_t[PRE_RECORD_PACKETS * kRecordPacketBytes + kPacketAlignment]) {
    uint8_t* base = plat::pixels::AlignUp(storage_.get(), kPacketAlignment);
    for (size_t i = 0; i < packets_.size(); ++i) packets_[i].data = base + i * kRecordPacketBytes;
}

bool PacketRing::NextPacket(const SYSTEMTIME& frameTime, bool split) {
    if (!begun_) return false;
    if (SameSecond(frameTime, Current().start) && !split) return false;
    current_ = (current_ + 1) % PRE_RECORD_PACKETS;
    // Once the ring is full, the oldest held packet shares its slot with the new current one, so
    // it must be read before the next key picture clears it.
    held_ = std::min(held_ + 1, PRE_RECORD_PACKETS);
    begun_ = false;
    return true;
}

// Drops the oldest packets and returns how many to write: in an event, with 5 held and 3 asked
// for, two go and 3 is returned. The 0 case drops nothing, as an event may still need those
// seconds.
int PacketRing::TrimPackets(bool eventRunning, int preRecordSeconds) {
    int keep;
    if (eventRunning) {
        keep = std::min(std::clamp(preRecordSeconds, 1, PRE_RECORD_PACKETS), held_);
    } else if (held_ > 0 && Held(0).recordType == KVL_RECORD_NORMAL) {
        keep = 1;
    } else {
        return 0;
    }
    while (held_ > keep) ReleaseOldest();
    return keep;
}

RecordPacket& PacketRing::Held(int n) {
    // n counts back from the newest packet, which is 0. The second modulo is needed because -1 %
    // size is -1 in C++: with current_ at 0, Held(0) is the last slot.
    const int index = ((current_ - 1 - n) % PRE_RECORD_PACKETS + PRE_RECORD_PACKETS) % PRE_RECORD_PACKETS;
    return packets_[static_cast<size_t>(index)];
}

void PacketRing::ReleaseOldest() {
    if (held_ == 0) return;
    Held(held_ - 1).Clear();
    --held_;
}

bool PacketRing::AddFrame(const uint8_t* picture, size_t length, bool key, const SYSTEMTIME& frameTime,
                          int recordType, int frameRate) {
    RecordPacket& packet = Current();
    if (key) {
        packet.Clear();
        packet.start = frameTime;
        packet.recordType = recordType;
        packet.frameRate = frameRate;
        begun_ = true;
    }
    if (!begun_ || !Append(avi::kVideoChunk, picture, length)) return false;
    ++packet.pictures;
    return true;
}

bool PacketRing::AddAudio(const uint8_t* samples, size_t length) {
    return begun_ && length > 0 && Append(avi::kAudioChunk, samples, length);
}

bool PacketRing::Append(uint32_t fourCC, const uint8_t* bytes, size_t length) {
    RecordPacket& packet = Current();
    // A chunk goes in whole or not at all, so a reader can step from head to head up to used.
    if (packet.used + length + kChunkHeadBytes > kRecordPacketBytes) return false;
    uint8_t* head = packet.data + packet.used;
    PutLe32(head, fourCC);
    PutLe32(head + 4, static_cast<uint32_t>(length));
    std::memcpy(head + kChunkHeadBytes, bytes, length);
    packet.used += kChunkHeadBytes + length;
    return true;
}

void PacketRing::Reset() {
    for (RecordPacket& packet : packets_) packet.Clear();
    current_ = 0;
    held_ = 0;
    begun_ = false;
}

}  // namespace rec
