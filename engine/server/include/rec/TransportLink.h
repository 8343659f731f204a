#pragma once
// One viewer's transport connection with its own sender thread. Producers (capture threads,
// network-stream passes, playback workers) only queue whole packets; the sender writes them
// one after another, so packets never interleave and no producer waits on the network.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "plat/Socket.h"
#include "fmt/HncsProtocol.h"

namespace rec {

// A stream packet: StreamPacketHead and payload, shared by every viewer it goes to.
struct StreamPacket {
    std::vector<uint8_t> bytes;
    int channel = -1;   // live packets: the channel, else -1
    bool key = true;    // live packets: an intra picture (decoding can start here)
};
using StreamPacketRef = std::shared_ptr<const StreamPacket>;

struct TransportLimits {
    size_t queueBytes = 1 << 20;     // queued bytes per viewer before live pictures are dropped
    uint32_t sendTimeoutMs = 1000;   // a packet not written within this ends the connection
    int sendBufferBytes = 32768;
};

class TransportLink {
public:
    // onBroken is called once, on the sender thread, when a packet could not be written whole
    // and the connection was ended; not when the link is closed. `stalled`: the viewer stopped
    // reading (the send timed out), rather than its end going away.
    using BrokenFunction = std::function<void(bool stalled)>;
    TransportLink(plat::Socket socket, const TransportLimits& limits, BrokenFunction onBroken = {});
    ~TransportLink();
    TransportLink(const TransportLink&) = delete;
    TransportLink& operator=(const TransportLink&) = delete;

    // Queues a live picture unless the queue is full. A dropped picture makes the viewer's
    // decoder lose its reference, so that channel's pictures are then skipped up to the next
    // intra picture. False when the packet was not queued.
    bool PushLive(const StreamPacketRef& packet);
    // Queues a playback packet, waiting while the queue is full (playback workers may wait;
    // they pace themselves anyway). False when the link broke or `cancel` became true.
    bool PushWaiting(const StreamPacketRef& packet, const std::atomic<bool>& cancel);

    // Ends the connection: wakes and joins the sender; the descriptor is closed with the link.
    // Idempotent; never called from the sender thread.
    void Close();
    bool Broken() const { return broken_; }

    uint64_t PacketsSent() const { return sent_; }
    uint64_t PacketsDropped() const { return dropped_; }

private:
    // TimedOut: the viewer stopped reading; Failed: its end went away, or the link is closing.
    enum class SendResult { Whole, TimedOut, Failed };

    void SendLoop();
    SendResult SendPacket(const StreamPacket& packet);
    // Ends the connection after a failed send; whether the link was being closed meanwhile.
    bool Break();

    plat::Socket socket_;
    TransportLimits limits_;
    BrokenFunction onBroken_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<StreamPacketRef> queue_;
    size_t queuedBytes_ = 0;
    uint32_t awaitingKey_ = 0;  // live channels (bit per channel) skipped up to an intra picture
    bool closing_ = false;
    std::atomic<bool> broken_{false};
    std::atomic<uint64_t> sent_{0};
    std::atomic<uint64_t> dropped_{0};
    std::mutex closeLock_;
    std::thread sender_;
};

}  // namespace rec
