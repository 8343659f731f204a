#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The capture boards' driver interface: command numbers, buffer sizes and the layout of the
// memory the driver shares with the process. The frame-area words of the OPEN reply are byte
// offsets from plat::dev::DeviceSharedBase(handle), since 64-bit addresses do not fit in them.
namespace plat::vboard {

inline constexpr const char* kBoardInterfaceClass = "{11111111-0000-0000-0000-000000AAAA00}";
inline constexpr uint32_t kIoctlCaptureBoard = 0x00222004;

enum BoardCommand : uint32_t {
    kCmdOpen = 1,
    kCmdClose = 2,
    kCmdCapture = 3,
    kCmdIdentity = 4,  // our addition: bytes 4..18 of a 20-byte reply are the board identity
    kCmdPoll = 5,
    kCmdColor = 6,
    kCmdGroupTick = 7,
    kCmdAudioGain = 8,
    kCmdChannelControl = 12,
};

inline constexpr uint32_t kOpenSize = 160;      // 40 words
inline constexpr uint32_t kCloseSize = 4;
inline constexpr uint32_t kCaptureSize = 8;
inline constexpr uint32_t kIdentitySize = 20;
inline constexpr uint32_t kPollSize = 4;
inline constexpr uint32_t kQueuedSize = 32;     // colour, group tick, audio gain
inline constexpr uint32_t kChannelControlSize = 16;

// Words of the OPEN request and reply.
inline constexpr int kOpenStandardWord = 1;     // in: 0 NTSC, 1 PAL
inline constexpr int kOpenChannelCountWord = 2;
inline constexpr int kOpenFirstAreaWord = 4;    // [4 + j]: offset of board channel j's frame area
inline constexpr int kOpenErrorWord = 36;
inline constexpr int kOpenTypeWord = 38;
inline constexpr int kOpenSubTypeWord = 39;
inline constexpr int kMaxBoardChannels = 32;

inline constexpr uint32_t kIdentityBytes = 15;  // int32, int32, int32, int16, uint8, little-endian
inline constexpr uint32_t kIdentityOffset = 4;

// Offsets inside one channel's frame area.
inline constexpr uint32_t kFrameBufferOffset[4] = {0x00000, 0x40000, 0x80000, 0xC0000};
inline constexpr uint32_t kStatusWordOffset = 0x3F000;
inline constexpr uint32_t kVideoWordOffset = 0x3F028;
// In board channel 0's frame area only.
inline constexpr uint32_t kAudioBlockOffset = 0x70000;
inline constexpr uint32_t kAudioBlockStride = 0x4000;
inline constexpr uint32_t kAudioStatusOffset = 0xBF000;
inline constexpr uint32_t kAudioSlots = 16;
inline constexpr uint32_t kAudioSamplesPerBlock = 1024;  // per slot; sample j of slot i at i + 16 j
inline constexpr uint32_t kAudioSampleRate = 8000;

// The driver places channel j's frame area at j x kFrameAreaStride from the shared base.
inline constexpr uint32_t kFrameAreaStride = 0x100000;

// Status words (picture status, audio status): bits 0-1 the newest buffer, bit 2 "new".
inline constexpr uint32_t kStatusReady = 4;
inline constexpr uint32_t kStatusBufferMask = 3;

// The status-word contract between the driver and the engine:
// - the driver fills buffer b, stores the video word, then stores status b | 4 with release
//   ordering, so whoever sees the status also sees the buffer's bytes;
// - the engine loads the status with acquire ordering, and after taking buffer (status & 3)
//   clears the word with a compare-exchange from the value it read, so a publication made in
//   between is not wiped out but seen at the next pass.
inline void PublishWord(uint32_t* word, uint32_t value) {
    std::atomic_ref<uint32_t>(*word).store(value, std::memory_order_release);
}
inline uint32_t LoadWord(uint32_t* word) {
    return std::atomic_ref<uint32_t>(*word).load(std::memory_order_acquire);
}
// True when the word still held seen and is now 0.
inline bool ClearWordIfUnchanged(uint32_t* word, uint32_t seen) {
    return std::atomic_ref<uint32_t>(*word).compare_exchange_strong(seen, 0, std::memory_order_acq_rel,
                                                                    std::memory_order_acquire);
}

inline uint32_t* WordAt(uint8_t* area, uint32_t offset) { return reinterpret_cast<uint32_t*>(area + offset); }

// The driver goes on filling its four buffers of a kind whether or not the engine has finished
// with one, as a board's DMA does. Both sides copy buffers with relaxed atomic accesses (plain
// moves on the machine), so a copy that overlaps the driver's writes is defined, if useless; the
// status word tells the engine afterwards whether that happened (BufferOverwritten).
inline void CopyToShared(uint8_t* shared, const uint8_t* from, size_t size) {
    // Whoever sees these bytes and then loads the status word sees the publications made before.
    std::atomic_thread_fence(std::memory_order_release);
    size_t i = 0;
    for (; i < size && reinterpret_cast<uintptr_t>(shared + i) % sizeof(uint64_t) != 0; ++i)
        std::atomic_ref<uint8_t>(shared[i]).store(from[i], std::memory_order_relaxed);
    for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, from + i, sizeof word);
        std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(shared + i)).store(word, std::memory_order_relaxed);
    }
    for (; i < size; ++i) std::atomic_ref<uint8_t>(shared[i]).store(from[i], std::memory_order_relaxed);
}

inline void CopyFromShared(uint8_t* to, uint8_t* shared, size_t size) {
    size_t i = 0;
    for (; i < size && reinterpret_cast<uintptr_t>(shared + i) % sizeof(uint64_t) != 0; ++i)
        to[i] = std::atomic_ref<uint8_t>(shared[i]).load(std::memory_order_relaxed);
    for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
        const uint64_t word =
            std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(shared + i)).load(std::memory_order_relaxed);
        std::memcpy(to + i, &word, sizeof word);
    }
    for (; i < size; ++i) to[i] = std::atomic_ref<uint8_t>(shared[i]).load(std::memory_order_relaxed);
    // The status word loaded next is at least as new as any driver write these bytes show.
    std::atomic_thread_fence(std::memory_order_acquire);
}

// Whether buffer `taken` may have been rewritten while the engine copied it, from the status word
// read after the copy. The driver fills buffer (newest + 1) & 3 before publishing it, so it is at
// the taken buffer once the newest is the one before it, and past it once the newest is the taken
// one again. Five or more publications on the word cannot tell; the engine is then far behind anyway.
inline bool BufferOverwritten(uint32_t statusAfterCopy, uint32_t taken) {
    if ((statusAfterCopy & kStatusReady) == 0) return false;
    const uint32_t ahead = (statusAfterCopy - taken) & kStatusBufferMask;
    return ahead == 0 || ahead == kStatusBufferMask;
}

// Copies buffer (status & 3) of `size` bytes from the buffers at `first` (each `stride` bytes
// on) and reloads the status word: false when the copy may be torn and must be dropped.
inline bool TakeBuffer(uint8_t* to, uint8_t* first, uint32_t stride, size_t size, uint32_t status,
                       uint32_t* statusWord) {
    const uint32_t taken = status & kStatusBufferMask;
    CopyFromShared(to, first + static_cast<size_t>(taken) * stride, size);
    return !BufferOverwritten(LoadWord(statusWord), taken);
}

}  // namespace plat::vboard
