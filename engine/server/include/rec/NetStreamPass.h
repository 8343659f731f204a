#pragma once
#include <cstdint>

#include "encoder/StreamEncoder.h"
#include "plat/SystemTime.h"
#include "rec/NetEnvironment.h"
#include "rec/Worker.h"

namespace rec {

// A channel's network sub-stream: its own encoder at the network quality, woken by the capture
// pass while viewers watch the channel. Each pass codes the channel's newest picture when it is
// new (an intra picture at each new second), hands it to the live sink and sleeps 1 ms.
class NetStreamPass : public Worker {
public:
    NetStreamPass(int channel, int width, int height, int frameRate, LivePictureSource& source, LiveSink& sink);
    ~NetStreamPass() override { Stop(); }

    // KvlNetSetVideoQuality: five pictures a second as the rate's divisor, quality index + 7.
    void SetQuality(int quality);
    encoder::StreamEncoder& Encoder() { return encoder_; }
    uint64_t PicturesSent() const { return picturesSent_; }

    // One pass on the caller's thread (the worker's Run); public so tests can step it.
    void CodeNewestPicture();

protected:
    void Run() override;

private:
    const int channel_;
    LivePictureSource& source_;
    LiveSink& sink_;
    encoder::StreamEncoder encoder_;
    SYSTEMTIME lastTime_{};
    bool coded_ = false;
    uint64_t picturesSent_ = 0;
};

}  // namespace rec
