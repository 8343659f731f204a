// The network sub-stream pass: codes a channel's newest picture at the network quality while it
// is watched, a key picture at each new second, each picture once.
#include <gtest/gtest.h>

#include <vector>

#include "decoder/PictureDecoder.h"
#include "rec/NetStreamPass.h"
#include "testkit/SyntheticScene.h"

namespace {

// The scene, the pass and the decoder must share this size: Render() writes into a buffer whose
// size it is not told.
constexpr int kWidth = 176;
constexpr int kHeight = 144;

// A camera whose clock moves only on Next(), so the test decides when a picture is new and when a
// second begins.
struct Source : rec::LivePictureSource {
    testkit::SyntheticScene scene{kWidth, kHeight};
    int frame = 0;
    SYSTEMTIME time{2009, 3, 6, 14, 9, 10, 0, 0};
    bool CopyNewestPicture(const SYSTEMTIME& lastTime, uint8_t* picture, SYSTEMTIME& frameTime) override {
        // SYSTEMTIME is eight 16-bit fields without padding, so comparing bytes is exact. An equal
        // time means the caller already has this picture, and nothing is written.
        if (std::memcmp(&lastTime, &time, sizeof time) == 0) return false;
        scene.Render(frame, picture);
        frameTime = time;
        return true;
    }
    void Next(int ms) {
        ++frame;
        // Carries milliseconds into seconds: 10.800 plus 400 gives 11200, so 11.200. Nothing
        // carries into minutes, so the steps must keep the second below 60.
        const int total = time.wSecond * 1000 + time.wMilliseconds + ms;
        time.wSecond = static_cast<uint16_t>(total / 1000);
        time.wMilliseconds = static_cast<uint16_t>(total % 1000);
    }
};

struct Sink : rec::LiveSink {
    bool watched = true;
    std::vector<std::vector<uint8_t>> pictures;
    bool IsWatched(int channel, rec::LiveStream stream) const override {
        return watched && channel == 4 && stream == rec::LiveStream::Network;
    }
    void SendLive(int channel, rec::LiveStream stream, const uint8_t* picture, size_t length) override {
        EXPECT_EQ(channel, 4);
        EXPECT_EQ(stream, rec::LiveStream::Network);
        // Copied, because the test decodes the pictures only after the pass has coded them all.
        pictures.emplace_back(picture, picture + length);
    }
};

TEST(NetStreamPass, CodesEachNewPictureOnceWithAKeyAtEveryNewSecond) {
    Source source;
    Sink sink;
    rec::NetStreamPass pass(4, kWidth, kHeight, 25, source, sink);
    pass.SetQuality(3);
    EXPECT_EQ(pass.Encoder().CodecId(), 256 + 4);
    EXPECT_EQ(pass.Encoder().Rate().QualityIndex(), 10);
    EXPECT_EQ(pass.Encoder().Rate().FrameDivisor(), 12);

    pass.CodeNewestPicture();
    pass.CodeNewestPicture();  // same frame time: nothing new
    for (int step : {400, 400, 400, 100}) {  // 10.4, 10.8, 11.2 (new second), 11.3
        source.Next(step);
        pass.CodeNewestPicture();
    }
    ASSERT_EQ(sink.pictures.size(), 5u);
    auto decoder = decoder::PictureDecoder::Create(kWidth, kHeight);
    const int expected[] = {decoder::kPictureTypeIntra, decoder::kPictureTypeInter, decoder::kPictureTypeInter,
                            decoder::kPictureTypeIntra, decoder::kPictureTypeInter};
    // One decoder takes the pictures in order, since an inter picture builds on those before it.
    for (size_t i = 0; i < sink.pictures.size(); ++i) {
        int type = 0;
        SYSTEMTIME time{};
        ASSERT_GT(decoder->Decode(sink.pictures[i].data(), sink.pictures[i].size(), type, time), 0);
        EXPECT_EQ(type, expected[i]) << i;
        EXPECT_FALSE(decoder->LastPictureDamaged());
    }

    sink.watched = false;
    // At 11.340 a new picture does exist, so the unchanged count comes from the missing viewer and
    // not from a repeated time.
    source.Next(40);
    pass.CodeNewestPicture();
    EXPECT_EQ(sink.pictures.size(), 5u);  // nobody watches: nothing is coded
}

TEST(NetStreamPass, RunsAsAWorkerWokenByTheCapturePass) {
    Source source;
    Sink sink;
    rec::NetStreamPass pass(4, kWidth, kHeight, 25, source, sink);
    ASSERT_TRUE(pass.Start(true));
    pass.Wake();
    // Gives up after about 10 seconds. Source and Sink have no lock, so only the pass's own
    // counter is read while the worker runs.
    for (int i = 0; i < 2000 && pass.PicturesSent() == 0; ++i) plat::SleepMs(5);
    pass.Stop();
    EXPECT_EQ(pass.PicturesSent(), 1u);
}

}  // namespace
