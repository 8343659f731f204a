/*
 * Sends packets over one socket from a thread of its own, so that callers need not wait for the
 * network. Live packets are dropped when the queue is full, whereas PushWaiting holds its caller
 * back until there is room. lock_ guards the queue and its byte count, and changed_ is signalled
 * when either side has moved. A send that fails or times out breaks the link for good.
 */
#include "rec/TransportLink.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "plat/Tcp.h"

namespace rec {
namespace {

// An empty queue takes a packet of whatever size, or one above the limit could never be sent and
// PushWaiting would wait in vain. With a limit of 1000, 1500 bytes fit an empty queue, but 500 do
// not fit behind 600.
bool IsQueueable(size_t queued, size_t adding, size_t limit) { return queued == 0 || queued + adding <= limit; }

// Channel 3 gives 8. A channel out of range gives 0, so it is never made to wait for a key
// picture.
uint32_t ChannelBit(int channel) {
    return channel >= 0 && channel < hncs::kMaxLiveChannels ? (1u << channel) : 0;
}

}  // namespace

TransportLink::TransportLink(plat::Socket socket, const TransportLimits& limits, BrokenFunction onBroken)
    : socket_(std::move(socket)), limits_(limits), onBroken_(std::move(onBroken)) {
    socket_.SetSendBuffer(limits_.sendBufferBytes);
    // The sender writes non-blocking and waits with poll, so a packet's deadline is its own.
    socket_.SetNonBlocking(true);
    // Started last, when the socket is already set up for the way SendLoop uses it.
    sender_ = std::thread([this] { SendLoop(); });
}

TransportLink::~TransportLink() { Close(); }

bool TransportLink::PushLive(const StreamPacketRef& packet) {
    {
        std::lock_guard guard(lock_);
        if (closing_ || broken_) return false;
        const uint32_t bit = ChannelBit(packet->channel);
        if ((awaitingKey_ & bit) && !packet->key) {
            ++dropped_;
            return false;
        }
        if (!IsQueueable(queuedBytes_, packet->bytes.size(), limits_.queueBytes)) {
            // Pictures after the dropped one may build on it, so the channel stays silent until a
            // key picture finds room.
            awaitingKey_ |= bit;
            ++dropped_;
            return false;
        }
        awaitingKey_ &= ~bit;
        queue_.push_back(packet);
        queuedBytes_ += packet->bytes.size();
    }
    changed_.notify_all();
    return true;
}

bool TransportLink::PushWaiting(const StreamPacketRef& packet, const std::atomic<bool>& cancel) {
    {
        std::unique_lock guard(lock_);
        for (;;) {
            if (closing_ || broken_ || cancel) return false;
            if (IsQueueable(queuedBytes_, packet->bytes.size(), limits_.queueBytes)) break;
            // The cancel flag is set by other threads without this lock: look again now and then.
            changed_.wait_for(guard, std::chrono::milliseconds(20));
        }
        queue_.push_back(packet);
        queuedBytes_ += packet->bytes.size();
    }
    changed_.notify_all();
    return true;
}

// Packets still queued are not sent. closeLock_ lets a second caller wait instead of joining the
// same thread twice. It must not be called from onBroken_, which runs on the sender thread: that
// thread would join itself.
void TransportLink::Close() {
    std::lock_guard closing(closeLock_);
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    // Comes after closing_ is set, so a sender woken from poll by the shutdown finds the reason
    // for it.
    socket_.Shutdown();
    if (sender_.joinable()) sender_.join();
}

bool TransportLink::Break() {
    // Set before the queue is cleared: a push that holds lock_ earlier has its packet cleared, and
    // a later one sees the flag and is refused.
    broken_ = true;
    socket_.Shutdown();
    std::lock_guard guard(lock_);
    queue_.clear();
    queuedBytes_ = 0;
    return closing_;
}

void TransportLink::SendLoop() {
    for (;;) {
        StreamPacketRef packet;
        {
            std::unique_lock guard(lock_);
            changed_.wait(guard, [this] { return closing_ || !queue_.empty(); });
            if (closing_ || broken_) return;
            // The packet stays at the head while it is sent, so its bytes count against the limit
            // until the send is over.
            packet = queue_.front();
        }
        const SendResult result = SendPacket(*packet);
        {
            std::lock_guard guard(lock_);
            if (!queue_.empty()) {
                queue_.pop_front();
                queuedBytes_ -= packet->bytes.size();
            }
        }
        changed_.notify_all();
        if (result != SendResult::Whole) {
            // Half a packet leaves the viewer unable to find the next head: end the connection.
            const bool closing = Break();
            // A link that is being closed on purpose is not reported as broken.
            if (!closing && onBroken_) onBroken_(result == SendResult::TimedOut);
            return;
        }
        ++sent_;
    }
}

TransportLink::SendResult TransportLink::SendPacket(const StreamPacket& packet) {
    const uint8_t* next = packet.bytes.data();
    size_t left = packet.bytes.size();
    // One deadline covers the whole packet, so a viewer that takes a few bytes now and then cannot
    // stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits_.sendTimeoutMs);
    while (left > 0) {
        const long sent = plat::SendOnce(socket_, next, left);
        if (sent > 0) {
            next += sent;
            left -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return SendResult::Failed;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return SendResult::TimedOut;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        pollfd writable{socket_.Fd(), POLLOUT, 0};
        // The cast rounds down, so 0.4 ms left would poll with 0 and spin; one more millisecond
        // makes it sleep.
        const int ready = ::poll(&writable, 1, static_cast<int>(wait) + 1);
        if (ready < 0 && errno != EINTR) return SendResult::Failed;
        if (ready > 0 && (writable.revents & (POLLERR | POLLHUP | POLLNVAL))) return SendResult::Failed;
        {
            std::lock_guard guard(lock_);
            if (closing_) return SendResult::Failed;
        }
    }
    return SendResult::Whole;
}

}  // namespace rec
