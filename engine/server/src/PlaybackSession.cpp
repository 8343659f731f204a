/*
 * Plays the pictures of one recorded file to one connection, then frees the session for the next
 * playback. TryClaim reserves it, Begin hands over the binding and calls Wake, and Run plays a
 * copy of that binding and releases it; Unclaim undoes a claim that never got a binding. Requests
 * to stop set a flag under lock_ and signal, and the picture loop looks at that flag between its
 * steps.
 */
#include "rec/PlaybackSession.h"

#include <chrono>

#include "plat/SystemTime.h"
#include "fmt/AviFile.h"

namespace rec {
namespace {

// Bytes 11..15 of a coded picture: hour, minute, second, milliseconds (high byte first).
constexpr size_t kTimeBytesEnd = 16;

// Needs at least kTimeBytesEnd bytes. Bytes 1, 2, 3, 1, 244 from offset 11 give 3723 seconds and
// (1 << 8) | 244 = 500 ms, so 3723500.
int64_t TimeOfDayMs(const uint8_t* picture) {
    const int64_t milliseconds = (picture[14] << 8) | picture[15];
    return ((picture[11] * 60 + picture[12]) * 60 + picture[13]) * 1000LL + milliseconds;
}

StreamPacketRef MakePacket(int32_t id, int32_t kind, const uint8_t* payload, size_t length) {
    auto packet = std::make_shared<StreamPacket>();
    packet->bytes.resize(hncs::kStreamHeadSize + length);
    hncs::PutStreamHead(packet->bytes.data(), id, kind, static_cast<int32_t>(length));
    // With length 0 the payload may be null, and the packet is then a head alone.
    if (length) std::copy(payload, payload + length, packet->bytes.begin() + hncs::kStreamHeadSize);
    return packet;
}

}  // namespace

PlaybackSession::~PlaybackSession() {
    // The playback is told to end first, so that its loop or a paced wait is cut short before Stop
    // is called.
    RequestStop();
    Stop();
}

bool PlaybackSession::TryClaim() {
    std::lock_guard guard(lock_);
    if (busy_) return false;
    busy_ = true;
    // Claimed but not yet bound is a state of its own: stop requests and Yield pass it by, and
    // Unclaim may still undo it.
    bound_ = false;
    return true;
}

void PlaybackSession::Unclaim() {
    std::lock_guard guard(lock_);
    // Once Begin has bound the session, it is freed by Release at the end of Run and no longer by
    // the claimer.
    if (!bound_) busy_ = false;
}

void PlaybackSession::Begin(const PlaybackBinding& binding) {
    {
        std::lock_guard guard(lock_);
        binding_ = binding;
        bound_ = true;
        stopRequested_ = false;
    }
    Wake();
}

void PlaybackSession::RequestStop() {
    {
        std::lock_guard guard(lock_);
        if (bound_) stopRequested_ = true;
    }
    stopSignal_.notify_all();
}

// Without a playbackId it matches whatever this connection is playing. True means that the stop
// was asked for, not that the playback has ended; WaitIdle tells that.
bool PlaybackSession::StopIfBoundTo(uint64_t connectionId, std::optional<int32_t> playbackId) {
    {
        std::lock_guard guard(lock_);
        if (!bound_ || binding_.connectionId != connectionId) return false;
        if (playbackId && binding_.playbackId != *playbackId) return false;
        stopRequested_ = true;
    }
    stopSignal_.notify_all();
    return true;
}

bool PlaybackSession::Yield() {
    {
        std::lock_guard guard(lock_);
        // A playback already stopping is left alone, so a plain stop never turns into a yield and
        // sends no end packet after all.
        if (!bound_ || stopRequested_) return false;
        yielding_ = true;
        stopRequested_ = true;
    }
    stopSignal_.notify_all();
    return true;
}

bool PlaybackSession::WaitIdle(uint32_t limitMs) {
    std::unique_lock guard(lock_);
    return idleSignal_.wait_for(guard, std::chrono::milliseconds(limitMs), [this] { return !busy_; });
}

std::optional<uint64_t> PlaybackSession::Holder() {
    std::lock_guard guard(lock_);
    // A holder that is already on its way out, or a claim without a binding, counts as no holder.
    if (!busy_ || !bound_ || stopRequested_) return std::nullopt;
    return binding_.connectionId;
}

bool PlaybackSession::Busy() {
    std::lock_guard guard(lock_);
    return busy_;
}

void PlaybackSession::Release() {
    {
        std::lock_guard guard(lock_);
        bound_ = false;
        busy_ = false;
        yielding_ = false;
        stopRequested_ = false;
        binding_ = {};
    }
    idleSignal_.notify_all();
}

bool PlaybackSession::BoundTo(uint64_t connectionId) {
    std::lock_guard guard(lock_);
    return busy_ && bound_ && binding_.connectionId == connectionId;
}

void PlaybackSession::Run() {
    PlaybackBinding binding;
    {
        std::lock_guard guard(lock_);
        if (!bound_) return;
        // Play works on this copy, so lock_ is not held while the file is read and packets are
        // sent.
        binding = binding_;
    }
    Play(binding);
    Release();
}

void PlaybackSession::Play(const PlaybackBinding& binding) {
    AviFile file;
    const bool opened = file.Open(binding.nativePath, AviFile::kRead, 0, 0, 0, 0, 0, SYSTEMTIME{});
    std::vector<uint8_t> picture(hncs::kStreamMaxPayload);
    StreamPacketRef last;
    // A file that did not open skips the loop but still reaches the end packet below, so the
    // viewer learns that the playback is over.
    for (uint32_t entry = 0; opened && !stopRequested_; ++entry) {
        int kind = 0;
        uint32_t value = 0;
        if (!file.SeekEntry(entry, kind, value)) break;
        if (kind != AviFile::kVideoEntry) continue;
        const int32_t length = file.ReadChunk(picture.data(), static_cast<uint32_t>(picture.size()));
        if (length < 0) break;  // larger than a packet may carry, or unreadable: the end
        const auto size = static_cast<size_t>(length);
        const uint32_t wait = PaceFor(picture.data(), size);
        if (host_.PacePlayback(binding.playbackId, wait, stopRequested_)) Wait(wait);
        // Looked at again because the stop may have come during the wait; the picture just read is
        // then not sent.
        if (stopRequested_) break;
        last = MakePacket(binding.playbackId, hncs::STREAM_PLAYBACK, picture.data(), size);
        host_.SendPlaybackPacket(binding.connectionId, last, stopRequested_);
    }
    (void)file.Close(SYSTEMTIME{}, false);  // read only: nothing to lose
    bool yielding;
    {
        std::lock_guard guard(lock_);
        yielding = yielding_;
    }
    // A plain stop ends without a word. The end of the file, a failed open and a yield go on to
    // the end packet.
    if (stopRequested_ && !yielding) return;
    // The end packet repeats the last picture sent (none: an empty end packet). A playback that
    // yields its worker still ends in order; only the link's end cuts that packet short.
    const std::atomic<bool> sendAnyway{false};
    const uint8_t* payload = last ? last->bytes.data() + hncs::kStreamHeadSize : nullptr;
    const size_t length = last ? last->bytes.size() - hncs::kStreamHeadSize : 0;
    host_.SendPlaybackPacket(binding.connectionId,
                             MakePacket(binding.playbackId, hncs::STREAM_PLAYBACK_END, payload, length),
                             yielding ? sendAnyway : stopRequested_);
}

// Returns the milliseconds between this picture's time and the one before: 36000000 then 36000040
// gives 40. A step backwards, as at midnight, or one above kMaxPaceMs gives 0, so the picture goes
// out at once. The new time is kept even then, so the next step is measured from it.
uint32_t PlaybackSession::PaceFor(const uint8_t* picture, size_t length) {
    if (length < kTimeBytesEnd) return 0;
    const int64_t current = TimeOfDayMs(picture);
    const int64_t wait = current - previousMs_;
    previousMs_ = current;
    return wait < 0 || wait > kMaxPaceMs ? 0 : static_cast<uint32_t>(wait);
}

void PlaybackSession::Wait(uint32_t milliseconds) {
    if (milliseconds == 0) return;
    std::unique_lock guard(lock_);
    // The flag is tested before sleeping and is set under the same lock, so a stop that came just
    // before this wait is not missed.
    stopSignal_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return stopRequested_.load(); });
}

}  // namespace rec
