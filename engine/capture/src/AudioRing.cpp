/*
 * Holds the newest audio in a circular buffer: Write overwrites the oldest samples once it is
 * full, and Read empties it. The lock covers each whole call, so a reader never sees half a block.
 */
#include "rec/AudioRing.h"

#include <algorithm>
#include <cstring>

#include "plat/pixels/Align.h"

namespace rec {

AudioRing::AudioRing() : storage_(new uint8_t[kBytes + 256]) {
    // The 256 spare bytes leave room to move the start up to a 256-byte boundary.
    ring_ = plat::pixels::AlignUp(storage_.get(), 256);
    std::memset(ring_, 128, kBytes);
}

void AudioRing::Write(const uint8_t* samples, int count) {
    if (count <= 0) return;
    plat::ScopedLock guard(lock_);
    // Only the last kBytes of a longer block can be kept.
    if (count > kBytes) {
        samples += count - kBytes;
        writePosition_ = (writePosition_ + count - kBytes) % kBytes;
        count = kBytes;
    }
    const int first = std::min(count, kBytes - writePosition_);
    std::memcpy(ring_ + writePosition_, samples, static_cast<size_t>(first));
    std::memcpy(ring_, samples + first, static_cast<size_t>(count - first));
    writePosition_ = (writePosition_ + count) % kBytes;
    buffered_ = std::min(buffered_ + count, kBytes);
}

// `out` needs room for kBytes, the most that can be buffered.
int AudioRing::Read(uint8_t* out) {
    plat::ScopedLock guard(lock_);
    if (buffered_ == 0) return 0;
    // With the write position at 100 and 300 bytes buffered, reading starts at 10040: 200 bytes up
    // to the end, then 100 from the start.
    const int start = (writePosition_ - buffered_ + kBytes) % kBytes;
    const int first = std::min(buffered_, kBytes - start);
    std::memcpy(out, ring_ + start, static_cast<size_t>(first));
    std::memcpy(out + first, ring_, static_cast<size_t>(buffered_ - first));
    const int count = buffered_;
    buffered_ = 0;
    return count;
}

}  // namespace rec
