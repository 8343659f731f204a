// The stream thread of a station connection: cuts the transport stream into packets and hands
// them to the decoding channels they belong to.

#include <cstring>

#include "client/DvrConnection.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"

namespace kvl {
namespace {

// The cameras of a station are captured at one instant, so a busy stream comes in bursts: the
// pictures of every channel within a millisecond or two, then nothing until the next frame. A
// receive that waits wakes the thread at the first bytes of a burst; the thread hands over what
// is whole, lets the rest of the burst come for this long, and takes it with one more receive that
// does not wait. So a burst costs two wake-ups of the thread, however many pieces it comes in,
// and no picture waits longer than this for its turn.
constexpr uint32_t kBurstGatherMs = 2;

}  // namespace

long CDvrConnection::ReceiveStreamBytes(uint8_t* into, size_t capacity, bool wait) {
    std::lock_guard<std::mutex> guard(streamReceive_);
    if (!stream_.Valid()) return -1;
    const long got = wait ? plat::ReceiveOnce(stream_, into, capacity) : plat::ReceiveNow(stream_, into, capacity);
    if (got > 0) {
        // The station's stack may hold small sends back until what it sent before is
        // acknowledged: acknowledging at once keeps its pictures from waiting on a delayed one.
        stream_.AckPromptly();
        watch_.Heard(plat::MonotonicMs());
    }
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
    // Hands over the whole packets of what came; what is left of a packet is carried over to the
    // front of the buffer, for the next receive to complete.
    const auto handOver = [&](long got) {
        const size_t total = carried + static_cast<size_t>(got);
        const size_t used = HandOverPackets(buffer, total);
        carried = total - used;
        if (carried > 0 && used > 0) std::memmove(buffer, buffer + used, carried);
    };
    while (linked_.load() && !thread_.StopRequested()) {
        const long got = ReceiveStreamBytes(buffer + carried, kStreamReceiveSize - carried, true);
        if (got <= 0) {
            thread_.Sleep(10);
            continue;
        }
        handOver(got);
        thread_.Sleep(kBurstGatherMs);
        const long rest = ReceiveStreamBytes(buffer + carried, kStreamReceiveSize - carried, false);
        if (rest > 0) handOver(rest);
    }
}

size_t CDvrConnection::HandOverPackets(const uint8_t* buffer, size_t total) {
    for (auto& packets : burst_) packets.clear();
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
        if (CDecodeChannel* channel = RouteOf(packet)) burst_[static_cast<size_t>(channel->Index())].push_back(packet);
        at += kStreamHeadSize + static_cast<size_t>(length);
    }
    // Each channel gets its packets of this receive at once, and its thread one wake-up for them.
    for (size_t cell = 0; cell < burst_.size(); ++cell) {
        if (burst_[cell].empty()) continue;
        channels_.GetChannel(static_cast<int>(cell))
            ->PushPackets(burst_[cell].data(), static_cast<int>(burst_[cell].size()));
    }
    return at;
}

CDecodeChannel* CDvrConnection::RouteOf(const uint8_t* packet) {
    const int32_t id = GetLe32(packet);
    const int32_t kind = GetLe32(packet + 4);
    if (kind == STREAM_LIVE) return channels_.FindLive(slot_, id);
    // The playback id is the cell; only a cell playing back from this station takes it.
    CDecodeChannel* channel = channels_.GetChannel(id);
    if (channel && (channel->Mode() != kModePlayback || channel->Slot() != slot_)) channel = nullptr;
    return channel;
}

}  // namespace kvl
