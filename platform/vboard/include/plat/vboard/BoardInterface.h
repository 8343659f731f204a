#pragma once
#include <atomic>
#include <cstdint>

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

}  // namespace plat::vboard
