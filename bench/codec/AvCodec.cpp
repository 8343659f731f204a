#include "AvCodec.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace bench {
namespace {

void CopyPlane(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int w, int h) {
    for (int y = 0; y < h; ++y) {
        std::memcpy(dst + static_cast<ptrdiff_t>(y) * dstStride, src + static_cast<ptrdiff_t>(y) * srcStride,
                    static_cast<size_t>(w));
    }
}

}  // namespace

AvEncoder::AvEncoder(int width, int height, int quantiser, int keyInterval)
    : width_(width), height_(height), quantiser_(quantiser) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c) {
        return;
    }
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, 25};
    c->gop_size = keyInterval;
    c->max_b_frames = 0;
    c->thread_count = 1;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * quantiser;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return;
    }
    context_ = c;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    av_frame_get_buffer(frame_, 32);
}

AvEncoder::~AvEncoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

bool AvEncoder::Encode(const uint8_t* picture, std::vector<uint8_t>& coded) {
    if (av_frame_make_writable(frame_) < 0) {
        return false;
    }
    const int cw = width_ / 2;
    const int ch = height_ / 2;
    CopyPlane(frame_->data[0], frame_->linesize[0], picture, width_, width_, height_);
    CopyPlane(frame_->data[1], frame_->linesize[1], picture + width_ * height_, cw, cw, ch);
    CopyPlane(frame_->data[2], frame_->linesize[2], picture + width_ * height_ + cw * ch, cw, cw, ch);
    frame_->pts = pts_++;
    frame_->quality = FF_QP2LAMBDA * quantiser_;
    if (avcodec_send_frame(context_, frame_) < 0) {
        return false;
    }
    coded.clear();
    while (avcodec_receive_packet(context_, packet_) == 0) {
        coded.insert(coded.end(), packet_->data, packet_->data + packet_->size);
        av_packet_unref(packet_);
    }
    return true;
}

AvDecoder::AvDecoder(bool strict) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c) {
        return;
    }
    c->thread_count = 1;
    if (strict) {
        c->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
    }
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return;
    }
    context_ = c;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
}

AvDecoder::~AvDecoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

bool AvDecoder::Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* picture) {
    packet_->data = const_cast<uint8_t*>(data);
    packet_->size = static_cast<int>(size);
    const bool sent = avcodec_send_packet(context_, packet_) == 0;
    bool got = false;
    while (sent && avcodec_receive_frame(context_, frame_) == 0) {
        got = frame_->decode_error_flags == 0;
        if (picture) {
            const int w = frame_->width;
            const int h = frame_->height;
            picture->resize(static_cast<size_t>(w) * h * 3 / 2);
            uint8_t* out = picture->data();
            CopyPlane(out, w, frame_->data[0], frame_->linesize[0], w, h);
            CopyPlane(out + w * h, w / 2, frame_->data[1], frame_->linesize[1], w / 2, h / 2);
            CopyPlane(out + w * h + (w / 2) * (h / 2), w / 2, frame_->data[2], frame_->linesize[2], w / 2, h / 2);
        }
        av_frame_unref(frame_);
    }
    return sent && got;
}

}  // namespace bench
