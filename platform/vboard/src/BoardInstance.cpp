/*
 * Plays one capture board: Control answers the board commands, and while capture is on a thread
 * draws pictures and audio into memory that OPEN maps and CLOSE unmaps. Each picture and audio
 * block is announced by a status word in that memory, and Poll is woken after it. lifeMutex_
 * covers the mapping and the thread's start and end, pollMutex_ the capture flag and the
 * publication count; lifeMutex_ is taken first where both are held. The thread writes to the
 * memory without lifeMutex_, so it has to be joined before the memory goes.
 */
#include "BoardInstance.h"

#include <sys/mman.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "Packing.h"
#include "TestCard.h"
#include "plat/vboard/BoardInterface.h"

namespace plat::vboard {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollWait = std::chrono::milliseconds(20);
// One block lasts 1024 samples at 8000 per second, which is 128 ms.
constexpr auto kAudioInterval = std::chrono::milliseconds(128);
constexpr auto kMaxLag = std::chrono::seconds(1);
constexpr int kToneAmplitude = 48;
constexpr uint32_t kTonePeriod = 32;  // samples: every slot's tone is a multiple of 250 Hz at 8 kHz

// An unknown command gives 0, which matches no request, as Control has already turned away sizes
// below 4.
uint32_t ExpectedSize(uint32_t command) {
    switch (command) {
        case kCmdOpen: return kOpenSize;
        case kCmdClose: return kCloseSize;
        case kCmdCapture: return kCaptureSize;
        case kCmdIdentity: return kIdentitySize;
        case kCmdPoll: return kPollSize;
        case kCmdColor:
        case kCmdGroupTick:
        case kCmdAudioGain: return kQueuedSize;
        case kCmdChannelControl: return kChannelControlSize;
        default: return 0;
    }
}

}  // namespace

BoardInstance::BoardInstance(int index, const BoardConfig& config) : index_(index), config_(config) {
    Driver::Get().BoardOpened();
}

// Release joins the thread, which uses the members, before they are destroyed.
BoardInstance::~BoardInstance() {
    Release();
    Driver::Get().BoardClosed();
}

uint8_t* BoardInstance::SharedBase() {
    std::lock_guard lock(lifeMutex_);
    return memory_;
}

// The request is worked on in a local copy and the reply goes back into the same buffer, which
// stays untouched when the call returns false.
bool BoardInstance::Control(uint32_t code, void* buffer, uint32_t size, uint32_t* returned) {
    if (code != kIoctlCaptureBoard || size < 4 || size % 4 != 0) return false;
    std::array<uint32_t, kOpenSize / 4> words{};
    std::memcpy(words.data(), buffer, 4);
    const uint32_t command = words[0];
    // The exact match also bounds the copy below: the largest size, 160 bytes for OPEN, is just
    // what words holds.
    if (ExpectedSize(command) != size) return false;
    std::memcpy(words.data(), buffer, size);
    // Recorded before the check for an open board, so a command refused there is still logged,
    // while one of the wrong size is not.
    Driver::Get().Record(index_, words.data(), size / 4);

    bool opened;
    {
        // Held for this look only, since Open, Release and SetCapture take the mutex themselves.
        std::lock_guard lock(lifeMutex_);
        opened = memory_ != nullptr;
    }
    if (!opened && command != kCmdOpen && command != kCmdClose && command != kCmdIdentity) return false;

    switch (command) {
        case kCmdOpen: Open(words.data()); break;
        case kCmdClose: Release(); break;
        case kCmdCapture: SetCapture(words[1] != 0); break;
        case kCmdIdentity: {
            const std::array<uint8_t, kIdentityBytes> identity = BoardIdentity(index_);
            auto* bytes = reinterpret_cast<uint8_t*>(words.data());
            // Bytes 4 to 18 take the identity; the command word and byte 19 go back as they came.
            std::memcpy(bytes + kIdentityOffset, identity.data(), identity.size());
            break;
        }
        case kCmdPoll: Poll(); break;
        case kCmdColor:
        case kCmdGroupTick:
        case kCmdAudioGain:
            if (config_.commandDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(config_.commandDelayMs));
            break;
        default: break;  // channel control only takes effect inside the board
    }
    // A failed OPEN gets here too and returns true, so the caller has to look at the error word of
    // the reply.
    std::memcpy(buffer, words.data(), size);
    if (returned) *returned = size;
    return true;
}

// Starts afresh even on an open board: capture stops and the old memory goes, so earlier pointers
// from SharedBase no longer hold.
void BoardInstance::Open(uint32_t* words) {
    Release();
    // Read before the loop below clears every word but the command.
    const uint32_t standard = words[kOpenStandardWord];
    for (int i = 1; i < static_cast<int>(kOpenSize / 4); ++i) words[i] = 0;
    words[kOpenTypeWord] = static_cast<uint32_t>(config_.type);
    words[kOpenSubTypeWord] = static_cast<uint32_t>(config_.subType);
    if (config_.error != 0) {
        words[kOpenErrorWord] = config_.error;
        return;
    }

    std::lock_guard lock(lifeMutex_);
    width_ = PictureWidth();
    height_ = PictureHeight(static_cast<int>(standard));
    framesPerSecond_ = standard == 1 ? 25 : 30;
    const int areas = config_.channels > 0 ? config_.channels : 1;  // audio lives in area 0
    memorySize_ = static_cast<size_t>(areas) * kFrameAreaStride;
    // Anonymous memory starts as zeros, so every status word begins without its "new" bit.
    void* memory = mmap(nullptr, memorySize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        memorySize_ = 0;
        words[kOpenErrorWord] = 0xE0000001;  // out of memory: report it rather than a board without areas
        return;
    }
    memory_ = static_cast<uint8_t*>(memory);
    words[kOpenChannelCountWord] = static_cast<uint32_t>(config_.channels);
    for (int j = 0; j < config_.channels; ++j) words[kOpenFirstAreaWord + j] = static_cast<uint32_t>(j) * kFrameAreaStride;

    // Full-size luma and two quarter-size chroma planes: 352 x 288 x 3 / 2 = 152064 bytes, or
    // 0x25200, which ends below the status word at 0x3F000.
    const size_t pictureSize = static_cast<size_t>(width_) * height_ * 3 / 2;
    drawing_.assign(config_.channels, ChannelDrawing{});
    for (ChannelDrawing& d : drawing_) {
        d.base.resize(pictureSize);
        d.work.resize(pictureSize);
        d.packed.resize(pictureSize);
    }
    // The picture without signal is the same for every channel and frame, so it is packed once
    // here.
    std::vector<uint8_t> black(pictureSize);
    card::DrawNoSignal(black.data(), width_, height_);
    noSignalPacked_.resize(pictureSize);
    pack::PackLines(config_.subType, noSignalPacked_.data(), black.data(), width_, height_, 0, height_);
    frame_ = 0;
    audioBlock_ = 0;
    // The first block advances this to (3 + 1) & 3 = 0.
    lastAudioBuffer_ = 3;
}

// The thread is stopped before the memory is unmapped, as it may be writing there. On a closed
// board this does nothing harmful, so OPEN and the destructor call it unconditionally.
void BoardInstance::Release() {
    SetCapture(false);
    std::lock_guard lock(lifeMutex_);
    if (memory_) munmap(memory_, memorySize_);
    memory_ = nullptr;
    memorySize_ = 0;
    drawing_.clear();
}

void BoardInstance::SetCapture(bool on) {
    std::lock_guard life(lifeMutex_);
    if (on) {
        if (generator_.joinable()) return;
        {
            std::lock_guard lock(pollMutex_);
            // Set before the thread starts, or Generate could find it false and end at once.
            capturing_ = true;
        }
        generator_ = std::thread([this] { Generate(); });
        return;
    }
    {
        std::lock_guard lock(pollMutex_);
        // Changed under the mutex, so that a waiter between its test and its sleep cannot miss the
        // wake-up below.
        capturing_ = false;
    }
    generatorWake_.notify_all();
    pollWake_.notify_all();
    // pollMutex_ is free again here because Generate needs it to finish. lifeMutex_ is still held,
    // so nothing the thread runs may take it.
    if (generator_.joinable()) generator_.join();
}

// Returns at once if something was published since the last poll or capture is off, else after at
// most 20 ms. Publications between two polls count as one: with 3 seen and 5 published it returns
// immediately, and the next call waits for a sixth.
void BoardInstance::Poll() {
    std::unique_lock lock(pollMutex_);
    pollWake_.wait_for(lock, kPollWait, [this] { return published_ != polledUpTo_ || !capturing_; });
    polledUpTo_ = published_;
}

void BoardInstance::Generate() {
    // Frame n and audio block a fall due at absolute times from the start, so the rates do not drift.
    Clock::time_point start = Clock::now();
    uint64_t frames = 0;
    uint64_t blocks = 0;
    std::unique_lock lock(pollMutex_);
    while (capturing_) {
        // Multiplying before dividing keeps the rounding from adding up: at 30 per second frame 1
        // is due at 33333 microseconds and frame 3 at exactly 100000.
        const auto frameAt = start + std::chrono::microseconds(static_cast<int64_t>(frames * 1000000 / framesPerSecond_));
        const auto audioAt = start + static_cast<int64_t>(blocks) * kAudioInterval;
        // True only when capture was switched off; running into the due time gives false and goes
        // on to publish.
        if (generatorWake_.wait_until(lock, std::min(frameAt, audioAt), [this] { return !capturing_; })) break;
        // Drawing runs unlocked, so that Poll and a stop are not held up by it.
        lock.unlock();
        const auto now = Clock::now();
        bool published = false;
        // One picture a pass: after a short delay the due time is already past, so the next passes
        // follow without waiting until the schedule is met.
        if (now >= frameAt) {
            PublishFrame();
            ++frames;
            published = true;
        }
        if (now >= audioAt) {
            PublishAudio();
            ++blocks;
            published = true;
        }
        if (now - frameAt > kMaxLag) {
            // The process was held up: carry on from now instead of bursting the missed pictures.
            start = now;
            // Only the schedule restarts; frame_ and audioBlock_ go on, so the drawn counter shows
            // no gap.
            frames = 0;
            blocks = 0;
        }
        lock.lock();
        if (published) {
            ++published_;
            pollWake_.notify_all();
        }
    }
}

void BoardInstance::PublishFrame() {
    // Board channel 0 first: the engine wakes the live display from it.
    for (int j = 0; j < config_.channels; ++j) PublishChannel(j, frame_);
    ++frame_;
}

// Draws into the next of the channel's four buffers and does only the work needed: d.buffers notes
// with which look each was last filled, so an unchanged look costs just the counter strip, or
// nothing when the signal is lost.
void BoardInstance::PublishChannel(int channel, uint32_t frame) {
    const ChannelSteering look = Driver::Get().Steering(index_, channel);
    ChannelDrawing& d = drawing_[channel];
    uint8_t* area = memory_ + static_cast<size_t>(channel) * kFrameAreaStride;
    const int b = (d.lastBuffer + 1) & 3;
    d.lastBuffer = b;
    uint8_t* packed = area + kFrameBufferOffset[b];
    BufferContent& held = d.buffers[b];
    const BufferContent wanted{true, look.lost, look.motion, look.pattern};
    const bool same = held.valid && held.lost == wanted.lost && held.motion == wanted.motion &&
                      held.pattern == wanted.pattern;

    if (look.lost) {
        if (!same) CopyToShared(packed, noSignalPacked_.data(), noSignalPacked_.size());
    } else {
        if (!d.baseValid || !(d.basePattern == look.pattern)) {
            card::DrawBase(d.base.data(), channel, look.pattern, width_, height_);
            d.basePattern = look.pattern;
            d.baseValid = true;
            // A pattern that goes away and returns within a few frames still matches an older
            // buffer, but d.work holds the other pattern by then. Marking all four invalid forces
            // a full drawing, which is why valid is tested again below although same was worked
            // out before.
            for (BufferContent& other : d.buffers) other.valid = false;
        }
        if (look.motion || !same || !d.buffers[b].valid) {
            d.work = d.base;
            card::DrawFrameParts(d.work.data(), look.pattern, look.motion, frame, width_, height_);
            pack::PackLines(config_.subType, d.packed.data(), d.work.data(), width_, height_, 0, height_);
            CopyToShared(packed, d.packed.data(), d.packed.size());
        } else {
            // Only the counter strip differs from what this buffer held.
            card::DrawFrameParts(d.work.data(), look.pattern, false, frame, width_, height_);
            const int first = card::kCounterFirstRow, end = card::kCounterFirstRow + card::kCounterRows;
            pack::PackLines(config_.subType, d.packed.data(), d.work.data(), width_, height_, first, end);
            // The copy is widened to whole pairs of lines: rows 5 up to 13 would become 4 up to
            // 14.
            const size_t from = pack::LineOffset(width_, first & ~1), to = pack::LineOffset(width_, (end + 1) & ~1);
            CopyToShared(packed + from, d.packed.data() + from, to - from);
        }
    }
    held = wanted;
    PublishWord(WordAt(area, kVideoWordOffset), look.lost ? 0u : 1u);
    // The status goes last, as its release store is what makes the buffer and the video word
    // visible to the reader. Buffer 2 gives 2 | 4 = 6.
    PublishWord(WordAt(area, kStatusWordOffset), static_cast<uint32_t>(b) | kStatusReady);
}

void BoardInstance::PublishAudio() {
    if (config_.channels <= 0) return;
    const int k = (lastAudioBuffer_ + 1) & 3;
    lastAudioBuffer_ = k;
    uint8_t* block = audioDrawing_.data();
    if (config_.audio == AudioKind::Marker) {
        // Each slot holds one constant value, from -8 in slot 0, stored as 0xF8, to 7 in slot 15,
        // so a mixed-up slot shows.
        for (uint32_t j = 0; j < kAudioSamplesPerBlock; ++j)
            for (uint32_t i = 0; i < kAudioSlots; ++i)
                block[i + kAudioSlots * j] = static_cast<uint8_t>(static_cast<int8_t>(static_cast<int>(i) - 8));
    } else {
        // Slot i: a sine of (i + 1) x 250 Hz; at 8 kHz each repeats within 32 samples.
        static const auto kTone = [] {
            std::array<std::array<int8_t, kTonePeriod>, kAudioSlots> tone{};
            for (uint32_t i = 0; i < kAudioSlots; ++i)
                for (uint32_t s = 0; s < kTonePeriod; ++s)
                    tone[i][s] = static_cast<int8_t>(
                        std::lround(kToneAmplitude * std::sin(2.0 * M_PI * (i + 1) * s / kTonePeriod)));
            return tone;
        }();
        // Counting samples from the first block keeps the tones continuous over block borders; as
        // 1024 is a multiple of 32, each block starts at phase 0.
        const uint64_t first = static_cast<uint64_t>(audioBlock_) * kAudioSamplesPerBlock;
        for (uint32_t j = 0; j < kAudioSamplesPerBlock; ++j)
            for (uint32_t i = 0; i < kAudioSlots; ++i)
                block[i + kAudioSlots * j] = static_cast<uint8_t>(kTone[i][(first + j) % kTonePeriod]);
    }
    // Audio lies in channel 0's area, which starts at memory_ itself. 16 slots of 1024 one-byte
    // samples make 0x4000 bytes, exactly the stride.
    CopyToShared(memory_ + kAudioBlockOffset + static_cast<size_t>(k) * kAudioBlockStride, block, audioDrawing_.size());
    ++audioBlock_;
    PublishWord(WordAt(memory_, kAudioStatusOffset), static_cast<uint32_t>(k) | kStatusReady);
}

}  // namespace plat::vboard
