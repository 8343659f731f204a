#pragma once
#include <cstddef>
#include <cstdint>

#include "fmt/RiffIo.h"

// The record file's fixed layout: every header field sits at one file offset, named here once.
namespace rec::avi {

using riff::FourCC;

inline constexpr uint32_t kRiff = FourCC("RIFF");
inline constexpr uint32_t kAvi = FourCC("AVI ");
inline constexpr uint32_t kList = FourCC("LIST");
inline constexpr uint32_t kHdrl = FourCC("hdrl");
inline constexpr uint32_t kAvih = FourCC("avih");
inline constexpr uint32_t kStrl = FourCC("strl");
inline constexpr uint32_t kStrh = FourCC("strh");
inline constexpr uint32_t kStrf = FourCC("strf");
inline constexpr uint32_t kVids = FourCC("vids");
inline constexpr uint32_t kAuds = FourCC("auds");
inline constexpr uint32_t kMovi = FourCC("movi");
inline constexpr uint32_t kIdx1 = FourCC("idx1");
inline constexpr uint32_t kVideoChunk = FourCC("00dc");
inline constexpr uint32_t kAudioChunk = FourCC("01wb");

// Main block: RIFF head, hdrl list and avih (bytes 0..87).
inline constexpr size_t kMainBlockAt = 0;
inline constexpr size_t kMainBlockSize = 88;
inline constexpr size_t kRiffSizeAt = 4;
inline constexpr size_t kHdrlListSizeAt = 16;
inline constexpr uint32_t kHdrlListSize = 296;
inline constexpr size_t kAvihSize = 56;
inline constexpr size_t kMicroSecPerFrameAt = 32;
inline constexpr size_t kAviFlagsAt = 44;
inline constexpr uint32_t kAviFlags = 0x810;
inline constexpr size_t kTotalFramesAt = 48;
inline constexpr size_t kStreamsAt = 56;
inline constexpr size_t kMainBufferSizeAt = 60;
inline constexpr size_t kMainWidthAt = 64;
inline constexpr size_t kMainHeightAt = 68;

// Video stream block: strl list with strh and a 40-byte bitmap header (bytes 88..211).
inline constexpr size_t kVideoBlockAt = 88;
inline constexpr size_t kVideoBlockSize = 124;
inline constexpr uint32_t kVideoListSize = 116;
inline constexpr size_t kVideoHandlerAt = 112;
inline constexpr size_t kVideoScaleAt = 128;
inline constexpr size_t kVideoRateAt = 132;
inline constexpr size_t kVideoLengthAt = 140;
inline constexpr size_t kVideoBufferSizeAt = 144;
inline constexpr size_t kVideoQualityAt = 148;
inline constexpr size_t kVideoRectRightAt = 160;   // int16
inline constexpr size_t kVideoRectBottomAt = 162;  // int16
inline constexpr size_t kVideoStrfAt = 164;
inline constexpr uint32_t kBitmapHeaderSize = 40;
inline constexpr size_t kBitmapAt = 172;
inline constexpr size_t kBitmapWidthAt = 176;
inline constexpr size_t kBitmapHeightAt = 180;
inline constexpr size_t kBitmapPlanesAt = 184;     // int16
inline constexpr uint16_t kBitmapPlanes = 3;
inline constexpr size_t kBitmapBitCountAt = 186;   // int16
inline constexpr uint16_t kBitmapBitCount = 12;
inline constexpr size_t kBitmapCompressionAt = 188;
inline constexpr size_t kBitmapImageSizeAt = 192;

// Audio stream block: strl list with strh and a 20-byte wave format (bytes 212..315).
inline constexpr size_t kAudioBlockAt = 212;
inline constexpr size_t kAudioBlockSize = 104;
inline constexpr uint32_t kAudioListSize = 96;
inline constexpr size_t kAudioScaleAt = 252;
inline constexpr size_t kAudioRateAt = 256;
inline constexpr size_t kAudioLengthAt = 264;
inline constexpr size_t kAudioBufferSizeAt = 268;
inline constexpr size_t kAudioSampleSizeAt = 276;
inline constexpr size_t kAudioStrfAt = 288;
inline constexpr uint32_t kWaveFormatSize = 20;
inline constexpr size_t kWaveFormatAt = 296;
inline constexpr uint32_t kAudioSampleRate = 8000;

// The movi list head (bytes 316..327) and the chunks after it.
inline constexpr size_t kMoviListAt = 316;
inline constexpr size_t kMoviSizeAt = 320;
inline constexpr size_t kMoviFourCCAt = 324;
inline constexpr size_t kHeaderSize = 328;
// Index offsets count from the movi FourCC; a chunk's data is its offset + this from the file start.
inline constexpr size_t kIndexOffsetBase = kMoviFourCCAt;
inline constexpr size_t kChunkDataBase = kMoviFourCCAt + riff::kChunkHeadSize;  // 332

inline constexpr uint32_t kSuggestedBufferSize = 0x10000;
inline constexpr uint32_t kMaxIndexEntries = 72000;
inline constexpr size_t kIndexEntrySize = 16;
inline constexpr uint32_t kIndexFlagKey = 1;

// Trailer after the index: start time, end time, record type.
inline constexpr size_t kTrailerSize = 2 * riff::kSystemTimeSize + 1;  // 33

}  // namespace rec::avi
