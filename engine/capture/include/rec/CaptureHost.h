#pragma once
#include <cstdint>

namespace rec {

// What the capture boards and channels need of the rest of the engine: the live display, the
// live audio and the log queue. The engine context provides it; tests provide their own.
class CaptureHost {
public:
    virtual ~CaptureHost() = default;
    // Board 0's channel 0 has a new picture: time for the display to draw.
    virtual void WakeDisplay() {}
    // Samples of one channel (global number), for the live audio when it plays that channel.
    virtual void WriteLiveAudio(int /*channel*/, const uint8_t* /*samples*/, int /*count*/) {}
    // The picture shown for a channel whose signal is lost; null for black.
    virtual const uint8_t* NoSignalPicture() { return nullptr; }
    virtual void PostLog(int32_t /*code*/, const void* /*payload*/, int /*length*/) {}
    // The live display's layout: cell count (0 without a display) and each cell's channel.
    virtual void GetLayout(int* split, int* tileChannels) { *split = 0; (void)tileChannels; }
};

}  // namespace rec
