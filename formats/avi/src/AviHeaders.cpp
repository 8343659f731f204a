/*
 * Fills the fixed-size header of a record file in memory: a main block, a video stream, an audio
 * stream and the opening of the movi list. BuildHeaders zeroes the buffer and has each block write
 * its own fields at fixed offsets. SetFrameRate and SetFinalSizes patch single fields later, so
 * they need a header that was built or read before.
 */
#include "AviHeaders.h"

#include <cstring>

#include "fmt/AviLayout.h"

namespace rec::avi {

using riff::Put16;
using riff::Put32;

namespace {

constexpr uint32_t kMicroSecondsPerSecond = 1000000;

// "LIST" size kind, then a chunk head: the opening of every block.
void PutListOpening(uint8_t* at, uint32_t listSize, uint32_t kind, uint32_t firstChunk, uint32_t firstSize) {
    // Fills 20 bytes: 12 for the list head with its kind and 8 for the first chunk head. The data
    // of that chunk therefore starts at offset 20 of a block.
    Put32(at, kList);
    Put32(at + 4, listSize);
    Put32(at + 8, kind);
    riff::PutChunkHead(at + 12, firstChunk, firstSize);
}

// Offset 4, the RIFF size, is skipped and stays zero until SetFinalSizes.
void BuildMainBlock(uint8_t* h, int width, int height) {
    Put32(h + 0, kRiff);
    Put32(h + 8, kAvi);
    PutListOpening(h + 12, kHdrlListSize, kHdrl, kAvih, kAvihSize);
    Put32(h + kAviFlagsAt, kAviFlags);
    // One video and one audio stream, declared even if no audio is ever written.
    Put32(h + kStreamsAt, 2);
    Put32(h + kMainBufferSizeAt, kSuggestedBufferSize);
    Put32(h + kMainWidthAt, static_cast<uint32_t>(width));
    Put32(h + kMainHeightAt, static_cast<uint32_t>(height));
}

void BuildVideoBlock(uint8_t* h, uint32_t handler, uint32_t compression, int width, int height) {
    PutListOpening(h + kVideoBlockAt, kVideoListSize, kStrl, kStrh, 56);
    Put32(h + kVideoBlockAt + 20, kVids);
    Put32(h + kVideoHandlerAt, handler);
    Put32(h + kVideoScaleAt, 1);
    Put32(h + kVideoBufferSizeAt, kSuggestedBufferSize);
    Put32(h + kVideoQualityAt, 1);
    // OpenForRead and Recover take the picture size from these two 16-bit fields, not from the
    // bitmap header.
    Put16(h + kVideoRectRightAt, static_cast<uint16_t>(width));
    Put16(h + kVideoRectBottomAt, static_cast<uint16_t>(height));
    riff::PutChunkHead(h + kVideoStrfAt, kStrf, kBitmapHeaderSize);
    Put32(h + kBitmapAt, kBitmapHeaderSize);
    Put32(h + kBitmapWidthAt, static_cast<uint32_t>(width));
    Put32(h + kBitmapHeightAt, static_cast<uint32_t>(height));
    Put16(h + kBitmapPlanesAt, kBitmapPlanes);
    Put16(h + kBitmapBitCountAt, kBitmapBitCount);
    Put32(h + kBitmapCompressionAt, compression);
    // One and a half bytes per pixel: 352 x 288 gives 152064.
    Put32(h + kBitmapImageSizeAt, static_cast<uint32_t>(width * height * 3 / 2));
}

// With a scale of 1 and samples of one byte, the stream length is the same number in samples and
// in bytes, so audioBytes can be stored there unchanged.
void BuildAudioBlock(uint8_t* h) {
    PutListOpening(h + kAudioBlockAt, kAudioListSize, kStrl, kStrh, 56);
    Put32(h + kAudioBlockAt + 20, kAuds);
    Put32(h + kAudioScaleAt, 1);
    Put32(h + kAudioRateAt, kAudioSampleRate);
    Put32(h + kAudioBufferSizeAt, kAudioSampleRate);
    Put32(h + kAudioSampleSizeAt, 1);
    riff::PutChunkHead(h + kAudioStrfAt, kStrf, kWaveFormatSize);
    uint8_t* wave = h + kWaveFormatAt;
    Put16(wave + 0, 1);  // PCM
    Put16(wave + 2, 1);  // mono
    Put32(wave + 4, kAudioSampleRate);
    Put32(wave + 8, kAudioSampleRate);  // bytes per second
    Put16(wave + 12, 1);                // block align
    Put16(wave + 14, 8);                // bits per sample
}

}  // namespace

// Clearing comes first, because the builders leave out fields that are to be zero.
void BuildHeaders(uint8_t* header, uint32_t handler, uint32_t compression, int width, int height, uint32_t frameRate) {
    std::memset(header, 0, kHeaderSize);
    BuildMainBlock(header, width, height);
    BuildVideoBlock(header, handler, compression, width, height);
    BuildAudioBlock(header);
    Put32(header + kMoviListAt, kList);
    Put32(header + kMoviFourCCAt, kMovi);
    SetFrameRate(header, frameRate);
}

void SetFrameRate(uint8_t* header, uint32_t frameRate) {
    // A rate of 0 would declare a stream without time; both fields use at least 1.
    const uint32_t rate = frameRate == 0 ? 1 : frameRate;
    // The division drops the fraction: 30 pictures per second give 33333.
    Put32(header + kMicroSecPerFrameAt, kMicroSecondsPerSecond / rate);
    Put32(header + kVideoRateAt, rate);
}

void SetFinalSizes(uint8_t* header, uint32_t riffSize, uint32_t videoChunks, uint32_t audioBytes, uint32_t moviBytes) {
    Put32(header + kRiffSizeAt, riffSize);
    Put32(header + kTotalFramesAt, videoChunks);
    Put32(header + kVideoLengthAt, videoChunks);
    Put32(header + kAudioLengthAt, audioBytes);
    // The list size also counts the movi FourCC, so an empty recording stores 4; OpenForRead takes
    // the 4 off again.
    Put32(header + kMoviSizeAt, moviBytes + 4);
}

}  // namespace rec::avi
