#pragma once
// libavcodec's MPEG-4 part 2 encoder and decoder on one thread, the reference the codec is
// measured against. Pictures are packed I420.
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace bench {

class AvEncoder {
public:
    // Fixed quantiser, an intra picture every keyInterval pictures, no B pictures.
    AvEncoder(int width, int height, int quantiser, int keyInterval);
    ~AvEncoder();
    bool Ready() const { return context_ != nullptr; }
    // One coded picture (libavcodec emits each picture at once without B pictures).
    bool Encode(const uint8_t* picture, std::vector<uint8_t>& coded);

private:
    int width_;
    int height_;
    int quantiser_;
    int64_t pts_ = 0;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

class AvDecoder {
public:
    // strict: every damaged macroblock or syntax error fails the picture.
    explicit AvDecoder(bool strict = false);
    ~AvDecoder();
    bool Ready() const { return context_ != nullptr; }
    // Decodes one packet; when `picture` is set, the decoded picture is packed into it.
    bool Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* picture = nullptr);

private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

}  // namespace bench
