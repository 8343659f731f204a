#pragma once
// Sizes and idle values the viewer's client, channels and renderer share.
#include <cstddef>
#include <cstdint>

namespace kvl {

inline constexpr int RVC_MAX_DVRS = 16;      // station connection slots
inline constexpr int RVC_MAX_CHANNELS = 25;  // decoding channels, one per display cell
inline constexpr int NO_DVR = 60000;         // slot and station channel of an idle channel

inline constexpr int kPictureWidth = 352;
inline constexpr int kPalHeight = 288;
inline constexpr int kNtscHeight = 240;
inline constexpr int kNormPal = 1;
inline constexpr int kNormNtsc = 0;

// Transport stream packets: a 12-byte head {id, kind, length} and one coded picture.
enum StreamKind : int32_t { STREAM_LIVE = 1, STREAM_PLAYBACK = 2, STREAM_PLAYBACK_END = 3 };
inline constexpr size_t kStreamHeadSize = 12;
inline constexpr int32_t STREAM_MAX_PAYLOAD = 65536;
inline constexpr size_t kPacketSlotSize = kStreamHeadSize + STREAM_MAX_PAYLOAD;
inline constexpr int PACKET_RING_SLOTS = 10;

// The smallest coded picture (a time-code picture); shorter payloads carry no picture.
inline constexpr int32_t kMinPictureBytes = 24;

enum ChannelMode : int { kModeIdle = 0, kModeLive = 1, kModePlayback = 2 };

inline int PictureHeightForNorm(int norm) { return norm == kNormNtsc ? kNtscHeight : kPalHeight; }

inline int32_t GetLe32(const uint8_t* at) {
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}
inline void PutLe32(uint8_t* at, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace kvl
