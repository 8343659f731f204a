#pragma once
#include <cstdint>

#include "plat/pixels/PlanarPicture.h"

namespace rec {

class CaptureChannel;

// One picture as the channel's capture worker hands it on: the newest picture, whether the
// camera signal is present, and the audio that arrived since the previous pass (unsigned 8-bit,
// 8 kHz). The picture is an engine picture (I420, width x height x 3 / 2 bytes) at `picture`, or,
// when `picture` is null, the planes at `planes` (the channel's slot, laid out as the encoder's
// coding input). Both are valid only until OnPicture returns.
struct CapturedPicture {
    const uint8_t* picture;
    int width;
    int height;
    bool hasVideo;
    const uint8_t* audio;
    int audioBytes;
    plat::pixels::PlanarSource planes{};

    plat::pixels::PlanarSource Planes() const { return picture != nullptr ? plat::pixels::EnginePictureSource(picture, width, height) : planes; }
};

// What runs on a channel's capture and network-stream workers: coding, recording and serving.
// The channel calls it; the recording pipeline implements it.
class ChannelPipeline {
public:
    virtual ~ChannelPipeline() = default;
    virtual void OnCaptureStart() {}           // capture thread, before its first pass
    virtual void OnPicture(const CapturedPicture& picture) = 0;  // capture thread, per picture
    virtual void OnCapturePaused() {}          // capture thread, each paused turn (channel disabled)
    virtual void OnCaptureStop() {}            // capture thread, after its last pass
    virtual void NetStreamPass() {}            // network-stream thread, each time it is woken
};

}  // namespace rec
