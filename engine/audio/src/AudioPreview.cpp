/*
 * Keeps a looping sound buffer filled a short way ahead of its play cursor. Init has to succeed
 * before Play or Write has any effect, and Release returns the object to that idle state. Each
 * Write asks NextWritePosition where the block belongs, copies it into the locked part of the loop
 * and moves the write position on. One lock guards the loop and the write position, because blocks
 * come from the board's frame thread.
 */
#include "rec/AudioPreview.h"

#include <cstring>

#include "plat/Thread.h"

namespace rec {

namespace {
constexpr size_t kMostAhead = 2048;   // 256 ms
constexpr size_t kResyncAhead = 500;  // 62.5 ms
}  // namespace

AudioPreview::AudioPreview(Delay delay)
    : delay_(delay ? std::move(delay) : Delay([](uint32_t ms) { plat::SleepMs(ms); })) {}

AudioPreview::~AudioPreview() { Release(); }

bool AudioPreview::Init() {
    plat::ScopedLock guard(lock_);
    if (loop_) return true;
    std::unique_ptr<plat::SoundDevice> device;
    for (int attempt = 1;; ++attempt) {
        const plat::SoundOpenResult result = plat::SoundDevice::Open(&device);
        if (result == plat::SoundOpenResult::Ok) break;
        const bool worthRetrying =
            result == plat::SoundOpenResult::Busy || result == plat::SoundOpenResult::NoDriver;
        // The fifth failure returns before the delay, so five attempts make four waits, 2 seconds
        // in all.
        if (!worthRetrying || attempt == kOpenAttempts) return false;
        delay_(kRetryDelayMs);
    }
    plat::SoundFormat format;  // 8,000 samples per second, 8 bits, mono
    loop_ = plat::SoundDevice::CreateLoop(std::move(device), kBufferBytes, format);
    if (!loop_) return false;
    loop_->SetPosition(0);
    writePosition_ = 0;
    return true;
}

void AudioPreview::Release() {
    plat::ScopedLock guard(lock_);
    // The write position keeps its value here; the next successful Init sets it back to 0.
    loop_.reset();
}

bool AudioPreview::Play() {
    plat::ScopedLock guard(lock_);
    return loop_ && loop_->Play();
}

void AudioPreview::Stop() {
    plat::ScopedLock guard(lock_);
    if (loop_) loop_->Stop();
}

size_t AudioPreview::WritePosition() const {
    plat::ScopedLock guard(lock_);
    return writePosition_;
}

size_t AudioPreview::NextWritePosition(size_t playCursor, size_t writePosition) {
    size_t w = writePosition;
    // With the cursor at 23800, a position of 200 counts as 24200, which is 400 ahead and stays.
    // With the cursor at 5000, a late position of 4000 counts as 28000, far beyond the limit of
    // 7048, so an underrun also ends in the resync, at 5500.
    if (w < playCursor) w += kBufferBytes;  // the writer is counted ahead of the cursor
    if (w > playCursor + kMostAhead) w = playCursor + kResyncAhead;
    return w % kBufferBytes;
}

void AudioPreview::Write(const uint8_t* samples, size_t n) {
    if (!samples || n == 0) return;
    plat::ScopedLock guard(lock_);
    if (!loop_) return;
    // A block longer than the whole buffer would overwrite itself: keep its newest part.
    if (n > kBufferBytes) {
        samples += n - kBufferBytes;
        n = kBufferBytes;
    }
    const size_t w = NextWritePosition(loop_->PlayCursor(), writePosition_);
    plat::SoundLoop::Region region;
    plat::SoundLockResult result = loop_->Lock(w, n, &region);
    // A lost buffer is restored and locked once more at the same place; a second failure drops the
    // block.
    if (result == plat::SoundLockResult::Lost && loop_->Restore()) result = loop_->Lock(w, n, &region);
    if (result != plat::SoundLockResult::Ok) return;  // the block is skipped
    std::memcpy(region.first, samples, region.firstBytes);
    // A block that runs past the end of the loop continues at its start: 1,024 bytes at 23500
    // split into 500 and 524.
    if (region.secondBytes) std::memcpy(region.second, samples + region.firstBytes, region.secondBytes);
    // Moved only after a copy, so a skipped block leaves the position where it was.
    writePosition_ = (w + n) % kBufferBytes;
    loop_->Unlock();
}

}  // namespace rec
