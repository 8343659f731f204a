// Live viewers: a watched channel's pictures go to the main stream, or, for a channel with the
// network sub-stream, to the network-stream pass, which codes each new picture once at the
// network quality with a key picture at every new second.
#include <gtest/gtest.h>

#include <vector>

#include "RecorderFixture.h"
#include "decoder/PictureDecoder.h"

using namespace record_test;

namespace {

struct Viewers : rec::LiveSink {
    rec::LiveStream watchedStream = rec::LiveStream::Network;
    bool watching = true;
    std::vector<std::pair<rec::LiveStream, std::vector<uint8_t>>> sent;
    bool IsWatched(int channel, rec::LiveStream stream) const override {
        return watching && channel == 0 && stream == watchedStream;
    }
    void SendLive(int channel, rec::LiveStream stream, const uint8_t* picture, size_t length) override {
        EXPECT_EQ(channel, 0);
        sent.emplace_back(stream, std::vector<uint8_t>(picture, picture + length));
    }
};

TEST_F(RecorderTest, NetworkSubStreamCodesEachNewPictureOnceWithAKeyEachSecond) {
    channel_.wan = true;
    Make();
    Viewers viewers;
    recorder_->SetLiveSink(&viewers);
    recorder_->SetNetworkQuality(3);
    EXPECT_EQ(recorder_->NetworkStream().Rate().QualityIndex(), 10);
    Start(Time(2009, 3, 16, 10, 0, 10, 0));

    recorder_->NetStreamPass();  // nothing offered yet
    EXPECT_TRUE(viewers.sent.empty());
    for (int step : {400, 400, 400, 100}) {  // 10.4, 10.8, 11.2 (a new second), 11.3
        clock_->AdvanceMs(step);
        Deliver();
        recorder_->NetStreamPass();
        recorder_->NetStreamPass();  // the same picture is not coded twice
    }
    EXPECT_EQ(channel_.wakes, 4);
    ASSERT_EQ(viewers.sent.size(), 4u);
    auto decoder = decoder::PictureDecoder::Create(kWidth, kHeight);
    const int expected[] = {decoder::kPictureTypeIntra, decoder::kPictureTypeInter, decoder::kPictureTypeIntra,
                            decoder::kPictureTypeInter};
    for (size_t i = 0; i < viewers.sent.size(); ++i) {
        EXPECT_EQ(viewers.sent[i].first, rec::LiveStream::Network);
        int type = 0;
        SYSTEMTIME time{};
        ASSERT_GT(decoder->Decode(viewers.sent[i].second.data(), viewers.sent[i].second.size(), type, time), 0);
        EXPECT_EQ(type, expected[i]) << i;
    }

    viewers.watching = false;
    clock_->AdvanceMs(40);
    Deliver();
    recorder_->NetStreamPass();
    EXPECT_EQ(viewers.sent.size(), 4u) << "nobody watches: nothing is coded";
    Stop();
}

TEST_F(RecorderTest, WithoutTheSubStreamViewersGetTheMainStream) {
    Make();
    Viewers viewers;
    viewers.watchedStream = rec::LiveStream::Main;
    recorder_->SetLiveSink(&viewers);
    Start(Time(2009, 3, 16, 10, 0, 0));
    Run(2);
    Stop();
    ASSERT_FALSE(viewers.sent.empty());
    for (const auto& [stream, picture] : viewers.sent) EXPECT_EQ(stream, rec::LiveStream::Main);
    EXPECT_EQ(channel_.wakes, 0);
}

}  // namespace
