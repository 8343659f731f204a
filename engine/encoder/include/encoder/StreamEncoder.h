#pragma once
// One coded stream of a channel: rate control, one encoder frame layer and its bitstream
// buffer. Depends on nothing of the engine: the caller passes the picture, the settings
// and the frame time.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "encoder/FrameEncoder.h"
#include "encoder/RateControl.h"
#include "plat/SystemTime.h"

namespace encoder {

constexpr size_t kBitstreamBufferSize = 524288;
constexpr int kNetworkCodecIdBase = 256;

struct MotionParams {
    const int32_t* mask = nullptr;  // one entry per macroblock, row by row
    bool refresh = false;           // the picture becomes the motion reference
    int threshold = 0;
};

class StreamEncoder {
public:
    // codecId: channel n for the main stream, 256 + n for the network stream.
    // frameRate: the video standard's 25 or 30 (the rate control's initial divisor).
    StreamEncoder(int codecId, int width, int height, int frameRate = 25);

    // False when the encoder could not be created; EncodeFrame then codes nothing.
    bool Valid() const { return encoder_ != nullptr; }
    RateControl& Rate() { return rate_; }

    // Where the caller copies the next picture (width x height x 3 / 2 bytes, I420); null
    // when not valid.
    uint8_t* InputBuffer() { return input_; }
    // Or straight into the planes the encoder codes from (null when not valid); EncodeFrame is
    // then told so with inputEdged.
    codec::EdgedPicture* EdgedInput() { return encoder_ ? &encoder_->EdgedInput() : nullptr; }
    void SetChromaFlags(int flags) { chromaFlags_ = flags; }

    // Codes the picture in the input buffer. motion: null for no detection; otherwise in:
    // nonzero asks for it, out: 0, 1 movement or 2 signal lost or back. Returns the
    // picture's length (0 when not valid); the picture is at Bitstream().
    size_t EncodeFrame(const SYSTEMTIME& frameTime, bool key, bool noVideo, int* motion, const MotionParams& params,
                       bool inputEdged = false);
    // The same, coding the caller's planes in place (see SourcePlanes); they are read only
    // during the call.
    size_t EncodeFrame(const SYSTEMTIME& frameTime, bool key, bool noVideo, int* motion, const MotionParams& params,
                       const SourcePlanes& source);

    const uint8_t* Bitstream() const { return bitstream_.get(); }
    uint64_t PicturesEncoded() const { return picturesEncoded_; }
    int CodecId() const { return codecId_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const FrameEncoder* Encoder() const { return encoder_.get(); }

private:
    size_t Encode(const SYSTEMTIME& frameTime, bool key, bool noVideo, int* motion, const MotionParams& params,
                  bool inputEdged, const SourcePlanes& source);

    RateControl rate_;
    int codecId_;
    int width_;
    int height_;
    std::unique_ptr<uint8_t[]> bitstream_;
    std::unique_ptr<FrameEncoder> encoder_;
    uint8_t* input_ = nullptr;
    int chromaFlags_ = 0;
    uint64_t picturesEncoded_ = 0;
};

}  // namespace encoder
