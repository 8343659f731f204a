// The stream thread of a station connection: cuts the transport stream into packets and hands
// each to the decoding channel it belongs to.
#include <cstring>

#include "client/DvrConnection.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"

namespace kvl {

long CDvrConnection::ReceiveStreamBytes(uint8_t* into, size_t capacity) {
    std::lock_guard<std::mutex> guard(streamReceive_);
    if (!stream_.Valid()) return -1;
    const long got = plat::ReceiveOnce(stream_, into, capacity);
    if (got > 0) watch_.Heard(plat::MonotonicMs());
    if (got == 0) watch_.Closed();  // the station closed the transport
    return got;
}

void CDvrConnection::ReceiveStream() {
    if (!linked_.load()) {
        thread_.Sleep(100);
        return;
    }
    uint8_t* buffer = receiveBuffer_.get();
    size_t carried = 0;
    while (linked_.load() && !thread_.StopRequested()) {
        const long got = ReceiveStreamBytes(buffer + carried, kStreamReceiveSize - carried);
        if (got <= 0) {
            thread_.Sleep(10);
            continue;
        }
        const size_t total = carried + static_cast<size_t>(got);
        size_t at = 0;
        for (;;) {
            const size_t left = total - at;
            // A head not yet whole waits for the next receive.
            if (left < kStreamHeadSize) break;
            const uint8_t* packet = buffer + at;
            const int32_t kind = GetLe32(packet + 4);
            const int32_t length = GetLe32(packet + 8);
            // An unknown kind or a length no packet can have: the stream is out of step. Drop what
            // was received and take up again with the next receive.
            if (kind < STREAM_LIVE || kind > STREAM_PLAYBACK_END || length < 0 || length > STREAM_MAX_PAYLOAD) {
                at = total;
                break;
            }
            if (kStreamHeadSize + static_cast<size_t>(length) > left) break;
            RoutePacket(packet);
            at += kStreamHeadSize + static_cast<size_t>(length);
        }
        carried = total - at;
        if (carried > 0 && at > 0) std::memmove(buffer, buffer + at, carried);
    }
}

void CDvrConnection::RoutePacket(const uint8_t* packet) {
    const int32_t id = GetLe32(packet);
    const int32_t kind = GetLe32(packet + 4);
    const int32_t length = GetLe32(packet + 8);
    CDecodeChannel* channel = nullptr;
    if (kind == STREAM_LIVE) {
        channel = channels_.FindLive(slot_, id);
    } else {
        // The playback id is the cell; only a cell playing back from this station takes it.
        channel = channels_.GetChannel(id);
        if (channel && (channel->Mode() != kModePlayback || channel->Slot() != slot_)) channel = nullptr;
    }
    if (channel) channel->PushPacket(packet, packet + kStreamHeadSize, length);
}

}  // namespace kvl
