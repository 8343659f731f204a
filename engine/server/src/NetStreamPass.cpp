/*
 * Turns a channel's newest picture into a compressed network stream, one attempt per call of Run
 * followed by a short sleep. A picture is coded only while the sink reports a watcher, and goes
 * from the source into the encoder's own input buffer, then as a bitstream to the sink. The time
 * of the last picture taken links one pass to the next.
 */
#include "rec/NetStreamPass.h"

#include "plat/Thread.h"

namespace rec {
namespace {
constexpr int kNetworkFrameRate = 5;
constexpr int kNetworkQualityOffset = 7;
}  // namespace

NetStreamPass::NetStreamPass(int channel, int width, int height, int frameRate, LivePictureSource& source,
                             LiveSink& sink)
    : channel_(channel),
      source_(source),
      sink_(sink),
      encoder_(encoder::kNetworkCodecIdBase + channel, width, height, frameRate) {}

void NetStreamPass::SetQuality(int quality) {
    encoder_.Rate().SetFrameRate(kNetworkFrameRate);
    // The offset shifts the caller's value: 10 reaches the encoder as 17.
    encoder_.Rate().SetQuality(quality + kNetworkQualityOffset);
}

void NetStreamPass::Run() {
    CodeNewestPicture();
    plat::SleepMs(1);
}

void NetStreamPass::CodeNewestPicture() {
    if (!encoder_.Valid() || !sink_.IsWatched(channel_, LiveStream::Network)) return;
    // Kept before lastTime_ is overwritten, since the key choice below compares both times.
    const SYSTEMTIME previous = lastTime_;
    SYSTEMTIME frameTime{};
    if (!source_.CopyNewestPicture(lastTime_, encoder_.InputBuffer(), frameTime)) return;
    lastTime_ = frameTime;
    encoder_.SetChromaFlags(0);
    // A key picture at every new second, so a viewer that joins decodes within a second.
    const bool key = !coded_ || frameTime.wSecond != previous.wSecond || frameTime.wMinute != previous.wMinute ||
                     frameTime.wHour != previous.wHour;
    coded_ = true;
    const encoder::MotionParams noMotion;
    const size_t length = encoder_.EncodeFrame(frameTime, key, false, nullptr, noMotion);
    if (length == 0) return;
    sink_.SendLive(channel_, LiveStream::Network, encoder_.Bitstream(), length);
    ++picturesSent_;
}

}  // namespace rec
