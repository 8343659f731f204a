/*
 * Plays a ring of samples over and over into an output sink. SoundDevice::Open gets the sink from
 * the chosen driver, and CreateLoop configures it and moves it into a loop. Chunks then pass from
 * the ring through TakeChunk to the sink, driven by the loop's own thread or, with the manual
 * clock, by Feed. Where both mutexes are needed, writeMutex is taken before mutex; the reverse
 * order could deadlock.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "SoundSink.h"

namespace plat {

struct SoundLoop::State {
    std::unique_ptr<SoundSink> sink;
    SoundFormat format;
    std::vector<uint8_t> ring;
    mutable std::mutex mutex;  // the ring and the cursor
    std::mutex writeMutex;     // one writer of the sink at a time
    std::condition_variable wake;
    size_t cursor = 0;
    // This flag and the two below are guarded by mutex as well.
    bool playing = false;
    bool locked = false;
    bool stopFeeder = false;
    std::thread feeder;
};

namespace {
// The output takes 20 ms at a time.
size_t ChunkBytes(const SoundFormat& f) { return std::max<size_t>(f.BytesPerSecond() / 50, 1); }
}  // namespace

SoundLoop::SoundLoop(std::unique_ptr<SoundSink> sink, size_t bytes, const SoundFormat& format)
    : state_(std::make_unique<State>()), size_(bytes) {
    state_->sink = std::move(sink);
    state_->format = format;
    // Silence is the midpoint of the sample range: 128 for unsigned 8-bit samples, 0 otherwise.
    state_->ring.assign(bytes, format.bits == 8 ? 128 : 0);
    RegisterSoundLoop(this);
}

SoundLoop::~SoundLoop() {
    // Unregistering comes first so the manual clock can no longer reach the loop; Stop then joins
    // the feeder before the state it uses is freed.
    UnregisterSoundLoop(this);
    Stop();
}

void SoundLoop::SetPosition(size_t position) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    // Positions past the end wrap: 24010 in a ring of 24000 becomes 10. CreateLoop refuses a size
    // of 0, so the modulo is defined.
    state_->cursor = position % size_;
}

size_t SoundLoop::PlayCursor() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->cursor;
}

bool SoundLoop::IsPlaying() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->playing;
}

bool SoundLoop::Play() {
    std::lock_guard<std::mutex> guard(state_->mutex);
    if (state_->playing) return true;
    state_->playing = true;
    // The clock mode is read only when playback starts, so changing it later neither starts nor
    // ends a feeder for a playing loop.
    if (!ManualSoundClock()) {
        // The last Stop left this true, and a new feeder would return at once.
        state_->stopFeeder = false;
        try {
            state_->feeder = std::thread([this] { FeederLoop(); });
        } catch (const std::system_error&) {
            state_->playing = false;
            return false;
        }
    }
    return true;
}

void SoundLoop::Stop() {
    std::thread feeder;
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        if (!state_->playing) return;
        state_->playing = false;
        state_->stopFeeder = true;
        // Moved out under the lock but joined after it is released: the feeder needs mutex to see
        // stopFeeder, so joining while holding it would deadlock.
        feeder = std::move(state_->feeder);
    }
    state_->wake.notify_all();
    if (feeder.joinable()) feeder.join();
    // The feeder is gone by now, but a manual Feed may still be writing; this keeps Halt from
    // running in the middle of it.
    std::lock_guard<std::mutex> guard(state_->writeMutex);
    state_->sink->Halt();
}

SoundLockResult SoundLoop::Lock(size_t offset, size_t n, Region* region) {
    if (n == 0 || n > size_ || offset >= size_) return SoundLockResult::Failed;
    state_->mutex.lock();
    if (state_->locked) {
        state_->mutex.unlock();
        return SoundLockResult::Failed;
    }
    state_->locked = true;
    uint8_t* base = state_->ring.data();
    region->first = base + offset;
    // With 24000 bytes, offset 23500 and n 1024, the first part is 500 bytes and the second is 524
    // from the start of the ring.
    region->firstBytes = std::min(n, size_ - offset);
    region->second = n > region->firstBytes ? base : nullptr;
    region->secondBytes = n - region->firstBytes;
    return SoundLockResult::Ok;  // the ring mutex stays held until Unlock
}

// Call only after a successful Lock and on the same thread, since a std::mutex must be released by
// the thread that locked it.
void SoundLoop::Unlock() {
    state_->locked = false;
    state_->mutex.unlock();
}

void SoundLoop::TakeChunk(uint8_t* out, size_t n) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    size_t cursor = state_->cursor;
    // A request may be longer than the ring. With 100 bytes, the cursor at 90 and n 160, the parts
    // are 10, 100 and 50, and the cursor ends at 50.
    for (size_t done = 0; done < n;) {
        const size_t part = std::min(n - done, size_ - cursor);
        std::memcpy(out + done, state_->ring.data() + cursor, part);
        done += part;
        cursor = (cursor + part) % size_;
    }
    state_->cursor = cursor;
}

void SoundLoop::Feed(size_t bytes) {
    std::vector<uint8_t> chunk(ChunkBytes(state_->format));
    while (bytes > 0) {
        const size_t n = std::min(bytes, chunk.size());
        // Taken anew for each chunk and held across both steps, so chunks reach the sink in cursor
        // order. At 8000 bytes per second a chunk is 160 bytes, so 400 go out as 160, 160 and 80.
        std::lock_guard<std::mutex> guard(state_->writeMutex);
        TakeChunk(chunk.data(), n);
        state_->sink->Write(chunk.data(), n);
        bytes -= n;
    }
}

void SoundLoop::FeederLoop() {
    const size_t chunkBytes = ChunkBytes(state_->format);
    const double bytesPerSecond = static_cast<double>(state_->format.BytesPerSecond());
    std::vector<uint8_t> chunk(chunkBytes);
    const auto start = std::chrono::steady_clock::now();
    // Due times count from start, not from the last write, so delays do not add up: after 320
    // bytes at 8000 per second the next chunk is due at 40 ms.
    uint64_t fed = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(state_->mutex);
            if (state_->stopFeeder) return;
            if (!state_->sink->Paced()) {
                // Keep real time by the clock: the next chunk is due when the last one has played.
                const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(fed / bytesPerSecond));
                if (state_->wake.wait_until(lock, due, [this] { return state_->stopFeeder; })) return;
            }
        }
        std::lock_guard<std::mutex> guard(state_->writeMutex);
        // TakeChunk releases mutex before the write, so a sink that blocks does not hold up
        // PlayCursor or Lock.
        TakeChunk(chunk.data(), chunkBytes);
        if (!state_->sink->Write(chunk.data(), chunkBytes)) {
            // A failing output must not spin: wait out the chunk's time.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        fed += chunkBytes;
    }
}

SoundDevice::SoundDevice(std::unique_ptr<SoundSink> sink) : sink_(std::move(sink)) {}
SoundDevice::~SoundDevice() = default;

SoundOpenResult SoundDevice::Open(std::unique_ptr<SoundDevice>* device) {
    std::string argument;
    const SoundDriver& driver = ChosenSoundDriver(&argument);
    std::unique_ptr<SoundSink> sink;
    const SoundOpenResult result = driver.open(argument, &sink);
    // On failure the caller's pointer is left as it was.
    if (result != SoundOpenResult::Ok) return result;
    device->reset(new SoundDevice(std::move(sink)));
    return SoundOpenResult::Ok;
}

bool SoundOutputAvailable() {
    // The static initialiser runs once even with concurrent callers, and the device opened for the
    // trial is closed when the lambda returns.
    static const bool available = [] {
        std::unique_ptr<SoundDevice> device;
        return SoundDevice::Open(&device) == SoundOpenResult::Ok;
    }();
    return available;
}

std::unique_ptr<SoundLoop> SoundDevice::CreateLoop(std::unique_ptr<SoundDevice> device, size_t bytes,
                                                   const SoundFormat& format) {
    // The device is owned by this call, so a refused format also closes its output.
    if (!device || bytes == 0 || !device->sink_->Configure(format)) return nullptr;
    return std::unique_ptr<SoundLoop>(new SoundLoop(std::move(device->sink_), bytes, format));
}

}  // namespace plat
