/*
 * Drives the channel, snapshot and callback exports against virtual boards whose pictures and
 * signal the tests can predict or change. Argument checks are tested without starting capture.
 * Snapshots are compared byte for byte with pictures computed anew from their frame number. Signal
 * changes are followed through the log callback, which records them under a lock while the test
 * waits for their count to grow.
 */
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "EngineFixture.h"
#include "plat/Thread.h"
#include "plat/testing/WaitFor.h"
#include "plat/pixels/PictureConvert.h"

namespace {

using enginetest::Board;
using enginetest::EngineTest;
using plat::testing::kWaitLimit;
using plat::testing::WaitFor;

TEST_F(EngineTest, EveryPerChannelExportRefusesChannelsOutOfRange) {
    Init({Board(1, 2, 4)});
    std::vector<uint8_t> buffer(352 * 288 * 3);
    VideoMask masks[4] = {};
    int motion[18 * 22] = {};
    // A marker value: it must still be 77 after the refused calls, which shows that a failing
    // getter writes nothing.
    int value = 77;
    const std::function<int(int)> exports[] = {
        [](int c) { return KvlOpenChannel(c, 0); },
        [](int c) { return KvlCloseChannel(c); },
        [](int c) { return KvlEnableChannel(c, 1); },
        [](int c) { return KvlSetWan(c, 1); },
        [](int c) { return KvlSetColorParam(c, 1, 10); },
        [&](int c) { return KvlGetColorParam(c, 1, &value); },
        [](int c) { return KvlSetAudAmplifier(c, 3); },
        [&](int c) { return KvlSetVideoMasks(c, masks); },
        [&](int c) { return KvlSetMotionDetect(c, motion, 2); },
        [&](int c) { return KvlGetYUVData(c, buffer.data()); },
        [&](int c) { return KvlGetRGBData(c, buffer.data()); },
        [](int c) { return KvlSetCurrentAudioChannel(c); },
    };
    for (size_t i = 0; i < std::size(exports); ++i) {
        // The lambdas have no names, so the index tells which export failed.
        SCOPED_TRACE(i);
        // These are the two values just outside the valid range of 0 to channels - 1.
        EXPECT_EQ(exports[i](-1), KVL_ERR_CHANNEL);
        EXPECT_EQ(exports[i](channels), KVL_ERR_CHANNEL);
    }
    EXPECT_EQ(value, 77);
    // Colour parameters 0 and 5 are refused, while 4 is accepted below, which pins both ends of
    // the range from outside.
    EXPECT_EQ(KvlSetColorParam(0, 0, 1), KVL_ERR_COLOR_PARAM);
    EXPECT_EQ(KvlSetColorParam(0, 5, 1), KVL_ERR_COLOR_PARAM);
    EXPECT_EQ(KvlGetColorParam(0, 4, &value), 0);
    EXPECT_EQ(value, 77) << "the engine keeps no colour values";
    EXPECT_EQ(KvlGetYUVData(0, nullptr), KVL_ERR_INVALID_ARG);
    EXPECT_EQ(KvlSetVideoMasks(0, nullptr), KVL_ERR_INVALID_ARG);
    EXPECT_EQ(KvlGetVideoSize(nullptr, nullptr), KVL_ERR_INVALID_ARG);
}

TEST_F(EngineTest, CallbackRegistrationChecksItsArguments) {
    Init({Board(1, 2, 4)});
    auto log = [](void*, int, const void*, int) {};
    auto motion = [](void*, int, const SYSTEMTIME*) {};
    auto ptz = [](void*, int, int, int, int) {};
    // The log callback must come with a user pointer, unlike the motion and PTZ callbacks below,
    // which accept null for it.
    EXPECT_EQ(KvlRegisterLogCallBack(log, nullptr), KVL_ERR_INVALID_ARG);
    EXPECT_EQ(KvlRegisterLogCallBack(nullptr, this), KVL_ERR_INVALID_ARG);
    EXPECT_EQ(KvlRegisterLogCallBack(log, this), 0);
    EXPECT_EQ(KvlRegisterMotionCallBack(nullptr, nullptr), KVL_ERR_INVALID_ARG);
    EXPECT_EQ(KvlRegisterMotionCallBack(motion, nullptr), 0);
    EXPECT_EQ(KvlRegisterPtzCallBack(nullptr, nullptr), KVL_ERR_INVALID_ARG);
    EXPECT_EQ(KvlRegisterPtzCallBack(ptz, nullptr), 0);
}

// Takes a channel's newest picture once a few have arrived; empty when none came.
std::vector<uint8_t> TakePicture(int channel, int size, int (*take)(int, uint8_t*)) {
    // The first take is only a baseline, and the picture returned is one that differs from it, so
    // it arrived after the call began. Both buffers start as zeros: if take never fills them they
    // stay equal, the wait runs out and the result is empty.
    std::vector<uint8_t> first(static_cast<size_t>(size)), picture(static_cast<size_t>(size));
    take(channel, first.data());
    const bool arrived = WaitFor([&] {
        take(channel, picture.data());
        return picture != first;
    }, kWaitLimit, std::chrono::milliseconds(5));
    return arrived ? picture : std::vector<uint8_t>();
}

TEST_F(EngineTest, SnapshotsAreTheDriversPicturesExactly) {
    for (int standard : {KVL_STANDARD_PAL, KVL_STANDARD_NTSC}) {
        for (int subType : {0, 2}) {
            SCOPED_TRACE(testing::Message() << "standard " << standard << " sub-type " << subType);
            Init({Board(1, subType, 4)}, standard);
            ASSERT_EQ(KvlStartCapture(), 0);
            int width = 0, height = 0;
            ASSERT_EQ(KvlGetVideoSize(&width, &height), 0);
            // One and a half bytes for each pixel: 352 x 288 would give 152064.
            const int yuvSize = width * height * 3 / 2;

            const std::vector<uint8_t> yuv = TakePicture(3, yuvSize, KvlGetYUVData);
            ASSERT_FALSE(yuv.empty()) << "no new picture";
            uint32_t frame = 0;
            // The picture carries its own frame number, so the expected picture can be computed
            // for exactly that frame, whichever one the snapshot caught.
            ASSERT_TRUE(plat::vboard::ReadFrameCounter(yuv.data(), width, frame));
            std::vector<uint8_t> expected;
            ASSERT_TRUE(plat::vboard::ExpectedPicture(0, 3, frame, standard, expected));
            EXPECT_TRUE(yuv == expected);

            const std::vector<uint8_t> rgb = TakePicture(3, width * height * 3, KvlGetRGBData);
            ASSERT_FALSE(rgb.empty()) << "no new picture";
            // Recover the frame from the RGB snapshot's own picture: convert the expected
            // pictures of nearby frames and find the one it matches.
            bool matched = false;
            std::vector<uint8_t> expectedRgb(rgb.size());
            // The RGB snapshot is taken after the YUV one, so the search only goes forward from
            // that frame, and gives up after 200.
            for (uint32_t f = frame; f < frame + 200 && !matched; ++f) {
                ASSERT_TRUE(plat::vboard::ExpectedPicture(0, 3, f, standard, expected));
                plat::pixels::PictureToRgb24(expectedRgb.data(), expected.data(), width, height);
                matched = expectedRgb == rgb;
            }
            EXPECT_TRUE(matched);
            EXPECT_EQ(KvlStopCapture(), 0);
            // Releases the engine inside the loop, so that the next round can initialise it with
            // another standard or sub-type.
            EXPECT_EQ(KvlUninitGlobal(), 0);
        }
    }
}

// Keeps the two words of each video state event in order of arrival. The mutex is needed because
// the test polls Count() while events may still be coming in.
struct VideoEvents {
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> changes;
    static void OnLog(void* user, int code, const void* payload, int) {
        // Must come before the payload is read, since other codes need not carry two words.
        if (code != KVL_LOG_VIDEO_STATE) return;
        auto* self = static_cast<VideoEvents*>(user);
        int32_t words[2];
        std::memcpy(words, payload, sizeof words);
        std::lock_guard<std::mutex> guard(self->mutex);
        self->changes.emplace_back(words[0], words[1]);
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(mutex);
        return changes.size();
    }
};

TEST_F(EngineTest, SignalLossAndReturnReachTheLogCallbackInOrder) {
    Init({Board(1, 2, 4)});
    VideoEvents events;
    ASSERT_EQ(KvlRegisterLogCallBack(&VideoEvents::OnLog, &events), 0);
    ASSERT_EQ(KvlStartCapture(), 0);
    plat::vboard::SetSignalLoss(0, 1, true);
    // Waiting for the loss to be reported before the signal returns keeps the two changes from
    // merging into one or none.
    ASSERT_TRUE(WaitFor([&] { return events.Count() >= 1; }, kWaitLimit));
    plat::vboard::SetSignalLoss(0, 1, false);
    ASSERT_TRUE(WaitFor([&] { return events.Count() >= 2; }, kWaitLimit));
    EXPECT_EQ(KvlStopCapture(), 0);
    // Capture has been stopped by now, so the list is read directly, without the lock.
    ASSERT_EQ(events.changes.size(), 2u);
    // The first word is the channel, the second 0 for a lost signal and nonzero for one that is
    // back.
    EXPECT_EQ(events.changes[0], std::make_pair(1, 0));
    EXPECT_EQ(events.changes[1].first, 1);
    EXPECT_NE(events.changes[1].second, 0);
}

}  // namespace
