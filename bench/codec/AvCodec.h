#pragma once
// libavcodec's MPEG-4 part 2 encoder and decoder on one thread, the reference the codec is
// measured against. Pictures are packed I420.
#include <cstdint>
#include <functional>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace bench {

// An opened libavcodec context on one thread with a frame and a packet to pass through it.
class AvSession {
public:
    AvSession() = default;
    AvSession(const AvSession&) = delete;
    AvSession& operator=(const AvSession&) = delete;
    ~AvSession();
    // Opens the codec after `configure` has set the context's fields; false when it fails.
    bool Open(const AVCodec* codec, const std::function<void(AVCodecContext&)>& configure);
    bool Ready() const { return context != nullptr; }

    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
};

class AvEncoder {
public:
    // Fixed quantiser, an intra picture every keyInterval pictures, no B pictures.
    AvEncoder(int width, int height, int quantiser, int keyInterval);
    bool Ready() const { return session_.Ready(); }
    // One coded picture (libavcodec emits each picture at once without B pictures).
    bool Encode(const uint8_t* picture, std::vector<uint8_t>& coded);

private:
    int width_;
    int height_;
    int quantiser_;
    int64_t pts_ = 0;
    AvSession session_;
};

class AvDecoder {
public:
    // strict: every damaged macroblock or syntax error fails the picture.
    explicit AvDecoder(bool strict = false);
    bool Ready() const { return session_.Ready(); }
    // Decodes one packet; when `picture` is set, the decoded picture is packed into it.
    bool Decode(const uint8_t* data, size_t size, std::vector<uint8_t>* picture = nullptr);

private:
    AvSession session_;
};

}  // namespace bench
