#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "plat/Lock.h"
#include "plat/Sound.h"

namespace rec {

// Live audio of one channel: a looping 3-second buffer of 8 kHz, 8-bit mono samples that the
// board's frame thread writes the current channel's blocks into, a little ahead of playback.
class AudioPreview {
public:
    static constexpr size_t kBufferBytes = 24000;
    static constexpr int kOpenAttempts = 5;
    static constexpr uint32_t kRetryDelayMs = 500;

    // The wait between device-open attempts; tests pass one that returns at once.
    using Delay = std::function<void(uint32_t milliseconds)>;
    explicit AudioPreview(Delay delay = {});
    ~AudioPreview();
    AudioPreview(const AudioPreview&) = delete;
    AudioPreview& operator=(const AudioPreview&) = delete;

    // Opens the device (up to five attempts 500 ms apart while it is busy or has no driver)
    // and creates the buffer with its play position at 0.
    bool Init();
    void Release();
    bool Play();
    void Stop();
    void SetChannel(int channel) { channel_.store(channel, std::memory_order_relaxed); }
    int Channel() const { return channel_.load(std::memory_order_relaxed); }

    // One block of the current channel's samples (board frame thread).
    void Write(const uint8_t* samples, size_t n);
    // As Write, for a block of any channel: only the current channel's are written.
    void WriteChannel(int channel, const uint8_t* samples, size_t n) {
        if (channel == Channel()) Write(samples, n);
    }

    size_t WritePosition() const;
    // Where a block goes for play cursor p and write position w: kept 62.5 to 256 ms ahead.
    static size_t NextWritePosition(size_t playCursor, size_t writePosition);

private:
    Delay delay_;
    mutable plat::Lock lock_;
    std::unique_ptr<plat::SoundLoop> loop_;
    size_t writePosition_ = 0;
    std::atomic<int> channel_{0};
};

}  // namespace rec
