/*
 * Joins a frame encoder, its output buffer and rate control into one coder for a stream. Both
 * EncodeFrame forms end in Encode, which picks a quantiser, codes the picture into bitstream_ and
 * reports the length back to rate control. The caller's motion flag goes in as a request and comes
 * back as the result.
 */
#include "encoder/StreamEncoder.h"

#include <new>

namespace encoder {

StreamEncoder::StreamEncoder(int codecId, int width, int height, int frameRate)
    : rate_(frameRate), codecId_(codecId), width_(width), height_(height) {
    bitstream_.reset(new (std::nothrow) uint8_t[kBitstreamBufferSize]);
    // Without the output buffer no encoder is made, so encoder_ alone tells Encode whether it can
    // work.
    if (bitstream_) {
        encoder_ = FrameEncoder::Create(width, height, codecId);
    }
    if (encoder_) {
        input_ = encoder_->InputBuffer();
    }
}

size_t StreamEncoder::EncodeFrame(const SYSTEMTIME& frameTime, bool key, bool noVideo, int* motion,
                                  const MotionParams& params, bool inputEdged) {
    return Encode(frameTime, key, noVideo, motion, params, inputEdged, SourcePlanes{});
}

size_t StreamEncoder::EncodeFrame(const SYSTEMTIME& frameTime, bool key, bool noVideo, int* motion,
                                  const MotionParams& params, const SourcePlanes& source) {
    return Encode(frameTime, key, noVideo, motion, params, false, source);
}

size_t StreamEncoder::Encode(const SYSTEMTIME& frameTime, bool key, bool noVideo, int* motion,
                             const MotionParams& params, bool inputEdged, const SourcePlanes& source) {
    if (!encoder_) {
        return 0;
    }
    const int quantiser = rate_.PickQuantiser(key);
    EncodeParams p;
    p.frameTime = frameTime;
    p.width = width_;
    p.height = height_;
    p.noVideo = noVideo;
    p.motion = motion && *motion ? 1 : 0;
    p.motionMask = params.mask;
    p.motionThreshold = params.threshold;
    p.motionRefresh = params.refresh;
    p.inter = !key;
    p.quantiser = quantiser;
    p.scale = 0;
    p.output = bitstream_.get();
    p.outputCapacity = kBitstreamBufferSize;
    p.chromaFlags = chromaFlags_;
    p.inputEdged = inputEdged;
    p.source = source;
    const size_t length = encoder_->Encode(p);
    // Update steps up or down from the quantiser it is given, so it gets the one picked for this
    // picture.
    rate_.Update(quantiser, key, static_cast<long>(length));
    // The input buffer can differ from picture to picture, so the next one must be written where
    // nextInput points.
    input_ = p.nextInput;
    if (motion) {
        *motion = p.motion;
    }
    ++picturesEncoded_;
    return length;
}

}  // namespace encoder
