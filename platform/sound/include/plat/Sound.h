#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

struct SoundFormat {
    int rate = 8000;  // samples per second
    int bits = 8;     // 8: unsigned, silence 128
    int channels = 1;
    size_t BytesPerSecond() const { return static_cast<size_t>(rate) * channels * (bits / 8); }
};

enum class SoundOpenResult { Ok, Busy, NoDriver, Failed };
enum class SoundLockResult { Ok, Lost, Failed };

// Chooses where sound goes, once at start: "alsa" (the default device), "file:PATH" (raw
// samples appended to a file, for tests) or "none" (no driver: opening reports NoDriver).
// Without a call, the setting comes from DVR_AUDIO_SINK at the first open (default "alsa").
// A setting that names no driver is said in one line on standard error, with the known
// drivers, and chooses "none".
void SetSoundDriver(const std::string& setting);
std::string SoundDriverName();
// Whether the chosen driver opens an output: tried once, the answer kept for the process. A
// missing device is said once on standard error by the driver itself.
bool SoundOutputAvailable();

// With the manual clock, loops are not fed by their own threads: AdvanceSoundClock hands the
// next `bytes` of every playing loop to its output at once. For deterministic tests.
void SetManualSoundClock(bool manual);
void AdvanceSoundClock(size_t bytes);

class SoundSink;

// A looping sound buffer with a play cursor: while playing, the bytes at the cursor go to the
// output in real time and the cursor moves on, wrapping at the end; the buffer repeats until
// written again. Filled with silence at creation. Thread-safe.
class SoundLoop {
public:
    ~SoundLoop();
    SoundLoop(const SoundLoop&) = delete;
    SoundLoop& operator=(const SoundLoop&) = delete;

    size_t Size() const { return size_; }
    void SetPosition(size_t position);
    size_t PlayCursor() const;
    bool Play();
    void Stop();
    bool IsPlaying() const;

    // The n bytes from offset, as one or two parts (the second when the region wraps). The
    // buffer stays locked, and the output waits, until Unlock.
    struct Region {
        uint8_t* first = nullptr;
        size_t firstBytes = 0;
        uint8_t* second = nullptr;
        size_t secondBytes = 0;
    };
    SoundLockResult Lock(size_t offset, size_t n, Region* region);
    void Unlock();
    // A buffer is never lost here; kept so callers can follow the usual restore-and-retry.
    bool Restore() { return true; }

    // Hands the next `bytes` at the cursor to the output (the manual clock's step).
    void Feed(size_t bytes);

private:
    friend class SoundDevice;
    SoundLoop(std::unique_ptr<SoundSink> sink, size_t bytes, const SoundFormat& format);
    void FeederLoop();
    void TakeChunk(uint8_t* out, size_t n);

    struct State;
    std::unique_ptr<State> state_;
    size_t size_;
};

// An opened output device of the chosen driver.
class SoundDevice {
public:
    static SoundOpenResult Open(std::unique_ptr<SoundDevice>* device);
    ~SoundDevice();
    // Null when the device refuses the format. The device is handed to the loop.
    static std::unique_ptr<SoundLoop> CreateLoop(std::unique_ptr<SoundDevice> device, size_t bytes,
                                                 const SoundFormat& format);

private:
    explicit SoundDevice(std::unique_ptr<SoundSink> sink);
    std::unique_ptr<SoundSink> sink_;
};

}  // namespace plat
