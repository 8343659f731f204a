/*
 * Codes and decodes packed I420 pictures one at a time through libavcodec's send and receive
 * calls. AvSession owns the context, frame and packet, which AvEncoder and AvDecoder reuse for
 * every picture, and a callback sets the context's fields before it is opened. Callers check
 * Ready() first, because Encode and Decode use the session's pointers without testing them. An
 * encoder carries its timestamp and reference pictures from call to call, so each instance codes
 * one sequence in order.
 */
#include "AvCodec.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace bench {
namespace {

// Copies row by row because the strides differ: packed rows touch, while libavcodec pads its own.
// A 176-sample chroma row, for example, is no multiple of the 32-byte alignment asked for below.
void CopyPlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int w, int h) {
    for (int y = 0; y < h; ++y) {
        std::memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride, src + static_cast<ptrdiff_t>(y) * srcStride,
                    static_cast<size_t>(w));
    }
}

}  // namespace

// The libavcodec free functions accept null members, so this also cleans up after an Open that
// failed half way.
AvSession::~AvSession() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}

bool AvSession::Open(const AVCodec* codec, const std::function<void(AVCodecContext&)>& configure) {
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c) {
        return false;
    }
    c->thread_count = 1;
    // Has to run before avcodec_open2, which reads these fields; running after the thread count is
    // set, it could also override that.
    configure(*c);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!frame || !packet || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return false;
    }
    // The member is set only once the codec is open, which is what makes Ready() false after any
    // failure.
    context = c;
    return true;
}

AvEncoder::AvEncoder(int width, int height, int quantiser, int keyInterval)
    : width_(width), height_(height), quantiser_(quantiser) {
    const bool opened = session_.Open(avcodec_find_encoder(AV_CODEC_ID_MPEG4), [&](AVCodecContext& c) {
        c.width = width;
        c.height = height;
        c.pix_fmt = AV_PIX_FMT_YUV420P;
        c.time_base = AVRational{1, 25};
        c.gop_size = keyInterval;
        c.max_b_frames = 0;
        // The encoder's defaults, spelled out: one vector per macroblock at half samples, SAD
        // comparisons and the simple macroblock decision, as ours.
        c.mb_decision = FF_MB_DECISION_SIMPLE;
        c.me_cmp = FF_CMP_SAD;
        c.trellis = 0;
        // Selects a constant quantiser instead of a bit rate target; the quality is given in
        // lambda units, hence the FF_QP2LAMBDA factor here and in Encode.
        c.flags |= AV_CODEC_FLAG_QSCALE;
        c.global_quality = FF_QP2LAMBDA * quantiser;
    });
    if (!opened) {
        return;
    }
    AVFrame* f = session_.frame;
    f->format = AV_PIX_FMT_YUV420P;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f, 32) < 0) {
        // Freeing the context also nulls it, so Ready() reports the missing picture buffer as
        // well.
        avcodec_free_context(&session_.context);
    }
}

bool AvEncoder::Encode(const uint8_t* picture, std::vector<uint8_t>& coded) {
    AVFrame* frame = session_.frame;
    AVPacket* packet = session_.packet;
    // The encoder may still hold the last picture's buffer as its reference; this moves the frame
    // to a fresh buffer in that case, so the copy below cannot overwrite it.
    if (av_frame_make_writable(frame) < 0) {
        return false;
    }
    const int cw = width_ / 2;
    const int ch = height_ / 2;
    CopyPlane(frame->data[0], frame->linesize[0], picture, width_, width_, height_);
    // For 352x288 the U plane starts at byte 101376 and the V plane at 126720.
    CopyPlane(frame->data[1], frame->linesize[1], picture + width_ * height_, cw, cw, ch);
    CopyPlane(frame->data[2], frame->linesize[2], picture + width_ * height_ + cw * ch, cw, cw, ch);
    frame->pts = pts_++;
    frame->quality = FF_QP2LAMBDA * quantiser_;
    if (avcodec_send_frame(session_.context, frame) < 0) {
        return false;
    }
    // Cleared only after the picture was accepted, so a failed call leaves the caller's earlier
    // bytes in place.
    coded.clear();
    while (avcodec_receive_packet(session_.context, packet) == 0) {
        coded.insert(coded.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    return true;
}

AvDecoder::AvDecoder(bool strict) {
    session_.Open(avcodec_find_decoder(AV_CODEC_ID_MPEG4), [strict](AVCodecContext& c) {
        if (strict) {
            c.err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
        }
    });
}

bool AvDecoder::Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* picture) {
    AVFrame* frame = session_.frame;
    AVPacket* packet = session_.packet;
    // The packet only borrows the caller's bytes; the cast is needed because AVPacket's pointer is
    // not const.
    packet->data = const_cast<uint8_t*>(data);
    packet->size = static_cast<int>(size);
    const bool sent = avcodec_send_packet(session_.context, packet) == 0;
    bool got = false;
    while (sent && avcodec_receive_frame(session_.context, frame) == 0) {
        // A picture that comes out with errors flagged counts as failed, yet it is still copied
        // out below.
        got = frame->decode_error_flags == 0;
        if (picture) {
            const int w = frame->width;
            const int h = frame->height;
            // Sized from the decoded frame, not from what the caller expects; when no frame comes
            // out, the vector keeps its old content.
            picture->resize(static_cast<size_t>(w) * h * 3 / 2);
            uint8_t* out = picture->data();
            CopyPlane(out, w, frame->data[0], frame->linesize[0], w, h);
            CopyPlane(out + w * h, w / 2, frame->data[1], frame->linesize[1], w / 2, h / 2);
            CopyPlane(out + w * h + (w / 2) * (h / 2), w / 2, frame->data[2], frame->linesize[2], w / 2, h / 2);
        }
        av_frame_unref(frame);
    }
    return sent && got;
}

}  // namespace bench
