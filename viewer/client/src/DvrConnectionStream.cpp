// The stream thread of a station connection: cuts the transport stream into packets and hands
// them to the decoding channels they belong to.

#include <cerrno>
#include <cstring>

#include "client/DvrConnection.h"
#include "plat/Tcp.h"
#include "plat/Thread.h"

namespace kvl {
namespace {

// A busy stream is read in batches: a receive waits until this many bytes have come or the
// gathering time has passed since it began, whichever is first, so that one call takes many
// packets and the thread wakes once for them instead of once per packet. The time bounds what
// batching adds to a picture's way to the screen. A stream is busy once its data came closer
// together than the gathering time a few receives in a row (the pieces of one large picture do
// not make it busy); a light stream is read as it comes, and a batch that brings nothing at all
// ends batching, so a silent connection does not wake the thread.
constexpr int kStreamBatchBytes = 65536;
constexpr uint32_t kStreamGatherMs = 10;
constexpr int kBusyAfterCloseArrivals = 4;

}  // namespace

long CDvrConnection::ReceiveStreamBytes(uint8_t* into, size_t capacity, bool gather, uint64_t& arrivedMs) {
    std::lock_guard<std::mutex> guard(streamReceive_);
    if (!stream_.Valid()) return -1;
    if (gather != streamGathers_) {
        stream_.SetReceiveLowWater(gather ? kStreamBatchBytes : 1);
        stream_.SetReceiveTimeout(gather ? kStreamGatherMs : 0);
        streamGathers_ = gather;
    }
    const long got = plat::ReceiveOnce(stream_, into, capacity);
    if (got > 0) {
        arrivedMs = plat::MonotonicMs();
        watch_.Heard(arrivedMs);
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
    bool gather = false;
    uint64_t lastArrival = 0;
    int closeArrivals = 0;
    while (linked_.load() && !thread_.StopRequested()) {
        uint64_t now = 0;
        const long got = ReceiveStreamBytes(buffer + carried, kStreamReceiveSize - carried, gather, now);
        if (got < 0 && gather && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            gather = false;  // nothing for a whole gathering time: read as it comes again
            closeArrivals = 0;
            continue;
        }
        if (got <= 0) {
            thread_.Sleep(10);
            continue;
        }
        // Data arrived.
        closeArrivals = lastArrival > 0 && now - lastArrival < kStreamGatherMs ? closeArrivals + 1 : 0;
        if (closeArrivals >= kBusyAfterCloseArrivals) gather = true;
        lastArrival = now;
        const size_t total = carried + static_cast<size_t>(got);
        const size_t used = HandOverPackets(buffer, total);
        carried = total - used;
        if (carried > 0 && used > 0) std::memmove(buffer, buffer + used, carried);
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
