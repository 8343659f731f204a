#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "plat/Thread.h"
#include "plat/vboard/BoardInterface.h"
#include "plat/vboard/VirtualBoard.h"
#include "rec/BoardManager.h"
#include "rec/CaptureHost.h"
#include "rec/EngineValues.h"
#include "rec/PlanarPicture.h"

namespace {

namespace vb = plat::vboard;

struct LogEvent {
    int code;
    int32_t channel;
    int32_t word;
};

class RecordingHost : public rec::CaptureHost {
public:
    void PostLog(int32_t code, const void* payload, int length) override {
        LogEvent event{code, 0, 0};
        if (length >= 8) std::memcpy(&event.channel, payload, 8);
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(event);
    }
    void WakeDisplay() override { ++displayWakes; }
    void GetLayout(int* split, int* tiles) override {
        *split = layoutSplit;
        tiles[0] = layoutFirst;
    }
    std::vector<LogEvent> Events() {
        std::lock_guard<std::mutex> guard(mutex);
        return events;
    }

    std::mutex mutex;
    std::vector<LogEvent> events;
    std::atomic<int> displayWakes{0};
    int layoutSplit = 0;
    int layoutFirst = -1;
};

// Display half `half` of the channel as an engine picture, read under the picture lock.
std::vector<uint8_t> HalfPicture(rec::CaptureChannel& channel, int half) {
    std::vector<uint8_t> picture(static_cast<size_t>(rec::Engine().PictureSize()));
    plat::ScopedLock guard(channel.PictureLock());
    rec::CopyPlanes(channel.PictureHalf(half),
                    rec::EnginePictureTarget(picture.data(), rec::Engine().width, rec::Engine().height),
                    rec::Engine().width, rec::Engine().height);
    return picture;
}

vb::BoardConfig Board(int type, int subType, int channels) {
    vb::BoardConfig board;
    board.type = type;
    board.subType = subType;
    board.channels = channels;
    return board;
}

class CaptureTest : public testing::Test {
protected:
    void Open(std::vector<vb::BoardConfig> boards, int standard = 1) {
        vb::DriverConfig config;
        config.boards = std::move(boards);
        ASSERT_TRUE(vb::Configure(config));
        rec::Engine().Reset();
        rec::Engine().SetStandard(standard);
        standard_ = standard;
        int type = 0, subType = 0;
        ASSERT_TRUE(manager_.OpenBoards(standard, &type, &subType));
    }
    void TearDown() override { manager_.CloseBoards(); }

    // Waits until the channel has converted a few pictures, then takes the newest one and
    // checks it against the picture the driver drew for that frame.
    void ExpectExactPicture(int globalChannel, int board, int boardChannel) {
        rec::CaptureChannel* channel = manager_.Channel(globalChannel);
        ASSERT_NE(channel, nullptr);
        while (true) {
            plat::ScopedLock guard(channel->PictureLock());
            if (channel->PictureWriteCount() >= 3) break;
        }
        const int size = rec::Engine().PictureSize();
        std::vector<uint8_t> picture(static_cast<size_t>(size));
        channel->CopyYuv(picture.data());
        uint32_t frame = 0;
        ASSERT_TRUE(vb::ReadFrameCounter(picture.data(), rec::Engine().width, frame));
        std::vector<uint8_t> expected;
        ASSERT_TRUE(vb::ExpectedPicture(board, boardChannel, frame, standard_, expected));
        ASSERT_EQ(expected.size(), picture.size());
        EXPECT_TRUE(expected == picture) << "channel " << globalChannel << " frame " << frame;
    }

    RecordingHost host_;
    rec::BoardManager manager_{host_};
    int standard_ = 1;
};

TEST_F(CaptureTest, ChannelsRunBoardAfterBoardAndPicturesMatchTheDriverExactly) {
    struct Case {
        int standard;
        int subType;
    };
    for (const Case c : {Case{1, 2}, Case{1, 0}, Case{0, 3}, Case{0, 1}}) {
        SCOPED_TRACE(testing::Message() << "standard " << c.standard << " sub-type " << c.subType);
        Open({Board(1, c.subType, 4), Board(18, 2, 2)}, c.standard);
        EXPECT_EQ(manager_.ChannelCount(), 6);
        EXPECT_EQ(rec::Engine().channelCount, 6);
        manager_.StartCapture();
        ExpectExactPicture(0, 0, 0);
        ExpectExactPicture(3, 0, 3);
        ExpectExactPicture(5, 1, 1);
        manager_.StopCapture();
        manager_.CloseBoards();
    }
    EXPECT_GT(host_.displayWakes, 0) << "board 0's first channel paces the display";
}

TEST_F(CaptureTest, BoardTypesMustGoTogether) {
    struct Case {
        int first, second;
        bool opens;
    };
    for (const Case c : {Case{1, 18, true}, Case{6, 6, true}, Case{6, 7, false}, Case{17, 5, false}}) {
        vb::DriverConfig config;
        config.boards = {Board(c.first, 2, 4), Board(c.second, 2, 4)};
        ASSERT_TRUE(vb::Configure(config));
        int type = -1, subType = -1;
        EXPECT_EQ(manager_.OpenBoards(1, &type, &subType), c.opens) << c.first << "+" << c.second;
        if (c.opens) {
            EXPECT_EQ(type, c.first);
        }
        manager_.CloseBoards();
        // Every device was closed again: the same boards open once more.
        if (!c.opens) {
            config.boards = {Board(c.first, 2, 4)};
            ASSERT_TRUE(vb::Configure(config));
            EXPECT_TRUE(manager_.OpenBoards(1, &type, &subType));
            manager_.CloseBoards();
        }
    }
}

TEST_F(CaptureTest, UnopenableDeviceIsSkippedAndBoardErrorsFail) {
    vb::BoardConfig refused = Board(1, 2, 4);
    refused.noOpen = true;
    Open({Board(1, 2, 4), refused});
    EXPECT_EQ(manager_.BoardCount(), 1);
    manager_.CloseBoards();

    vb::BoardConfig broken = Board(1, 2, 4);
    broken.error = 5;
    vb::DriverConfig config;
    config.boards = {Board(1, 2, 4), broken};
    ASSERT_TRUE(vb::Configure(config));
    testing::internal::CaptureStderr();
    int type = 0, subType = 0;
    EXPECT_FALSE(manager_.OpenBoards(1, &type, &subType));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MSGBOX\tError\terror : 0x00000005\n");
    EXPECT_EQ(manager_.ChannelCount(), 0);
}

TEST_F(CaptureTest, SignalLossIsLoggedAndShowsTheNoSignalPicture) {
    Open({Board(1, 2, 4)});
    manager_.StartCapture();
    rec::CaptureChannel* channel = manager_.Channel(2);
    vb::SetSignalLoss(0, 2, true);
    while (channel->VideoState() != 0) plat::YieldSlice();
    // The newest picture and the one before it are now the (default black) no-signal picture.
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> picture = HalfPicture(*channel, i);
        EXPECT_EQ(picture[0], 0);
        EXPECT_EQ(picture[static_cast<size_t>(rec::Engine().lumaSize)], 128);
    }
    vb::SetSignalLoss(0, 2, false);
    while (channel->VideoState() == 0) plat::YieldSlice();
    ExpectExactPicture(2, 0, 2);
    manager_.StopCapture();

    std::vector<LogEvent> changes;
    for (const LogEvent& e : host_.Events()) {
        if (e.code == 1501 && e.channel == 2) changes.push_back(e);
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].word, 0);
    EXPECT_NE(changes[1].word, 0);
}

TEST_F(CaptureTest, AudioSlotsReachTheirChannelsWithTheSignFlipped) {
    struct Case {
        int type, channels;
        int slot, expectedChannel;
    };
    for (const Case c : {Case{1, 8, 0, 0}, Case{6, 8, 0, 3}, Case{6, 8, 5, 6}, Case{6, 16, 5, 5}, Case{6, 6, 4, -1}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " channels " << c.channels << " slot " << c.slot);
        vb::BoardConfig board = Board(c.type, 2, c.channels);
        board.audio = vb::AudioKind::Marker;  // every byte of slot i is i - 8
        Open({board});
        manager_.StartCapture();
        const uint8_t marker = static_cast<uint8_t>(120 + c.slot);
        std::vector<uint8_t> audio(rec::AudioRing::kBytes);
        if (c.expectedChannel >= 0) {
            int got = 0;
            while (got == 0) got = manager_.Channel(c.expectedChannel)->Audio().Read(audio.data());
            EXPECT_EQ(audio[0], marker);
            EXPECT_EQ(audio[static_cast<size_t>(got - 1)], marker);
        } else {
            // Slot 4 of a reversed six-channel board would reach channel 7, which does not exist;
            // its samples are dropped and the board keeps running.
            int got = 0;
            while (got == 0) got = manager_.Channel(0)->Audio().Read(audio.data());
            EXPECT_EQ(audio[0], 120 + 3);
        }
        manager_.StopCapture();
        manager_.CloseBoards();
    }
}

uint32_t CountCommands(int board, uint32_t command, uint32_t word1, uint32_t word2) {
    uint32_t n = 0;
    for (const auto& words : vb::CommandLog(board)) {
        if (words.size() > 2 && words[0] == command && words[1] == word1 && words[2] == word2) ++n;
    }
    return n;
}

TEST_F(CaptureTest, ChannelControlOnlyForLargeSystemsOnBoardsThatTakeIt) {
    Open({Board(1, 3, 16), Board(1, 3, 8)});
    ASSERT_EQ(manager_.ChannelCount(), 24);
    EXPECT_EQ(CountCommands(1, vb::kCmdChannelControl, 7, 3), 1u);
    host_.layoutSplit = 1;
    host_.layoutFirst = 7;
    manager_.RearmLargeBoards();
    EXPECT_EQ(CountCommands(0, vb::kCmdChannelControl, 7, 0), 1u) << "channel 7 shown alone";
    EXPECT_EQ(CountCommands(0, vb::kCmdChannelControl, 6, 3), 2u);
    manager_.CloseBoards();

    Open({Board(1, 2, 16), Board(1, 2, 8)});
    manager_.RearmLargeBoards();
    EXPECT_EQ(CountCommands(0, vb::kCmdChannelControl, 7, 0), 0u) << "sub-type 2 takes no channel control";
    manager_.CloseBoards();

    Open({Board(1, 3, 16)});
    manager_.RearmLargeBoards();
    EXPECT_EQ(CountCommands(0, vb::kCmdChannelControl, 0, 3), 0u) << "16 channels need none";
}

TEST_F(CaptureTest, QueuedColourCommandsKeepOnlyTheLatestValue) {
    vb::BoardConfig slow = Board(1, 2, 4);
    slow.commandDelayMs = 50;
    Open({slow});
    rec::CaptureChannel* channel = manager_.Channel(1);
    // The first command keeps the command thread busy while the next three queue up.
    channel->SetAudioGain(9);
    while (manager_.Board(0)->QueuedCommands() != 0) plat::YieldSlice();
    channel->SetColor(2, 10);
    channel->SetColor(2, 20);
    channel->SetColor(2, 0x130);
    channel->SetColor(3, 40);
    while (manager_.Board(0)->QueuedCommands() != 0) plat::YieldSlice();
    manager_.CloseBoards();
    std::vector<uint32_t> contrast;
    for (const auto& words : vb::CommandLog(0)) {
        if (words[0] == vb::kCmdColor && words[1] == 1 && words[3] == 2) contrast.push_back(words[4]);
    }
    ASSERT_EQ(contrast.size(), 1u);
    EXPECT_EQ(contrast[0], 0x30u) << "the last value, low 8 bits";
}

}  // namespace

namespace {

class CountingPipeline : public rec::ChannelPipeline {
public:
    void OnCaptureStart() override { ++starts; }
    void OnPicture(const rec::CapturedPicture& picture) override {
        EXPECT_TRUE(picture.hasVideo);
        ++pictures;
    }
    void OnCapturePaused() override { ++pauses; }
    void OnCaptureStop() override { ++stops; }
    std::atomic<int> starts{0}, pictures{0}, pauses{0}, stops{0};
};

TEST_F(CaptureTest, CaptureWorkerRunsWhileTheChannelIsOpenAndEnabled) {
    Open({Board(1, 2, 4)});
    CountingPipeline pipeline;
    rec::CaptureChannel* channel = manager_.Channel(0);
    channel->SetPipeline(&pipeline);
    channel->Enable(true);  // enabled before it opens: the next picture wakes the new worker
    ASSERT_TRUE(channel->Open(false));
    manager_.StartCapture();
    while (pipeline.pictures < 3) plat::YieldSlice();
    EXPECT_EQ(pipeline.starts, 1);

    channel->Enable(false);
    while (pipeline.pauses == 0) plat::YieldSlice();
    const int whilePaused = pipeline.pictures;
    plat::SleepMs(100);
    EXPECT_LE(pipeline.pictures, whilePaused + 1) << "a disabled channel codes nothing";

    channel->Enable(true);
    while (pipeline.pictures < whilePaused + 3) plat::YieldSlice();
    channel->Close();
    EXPECT_EQ(pipeline.stops, 1);
    manager_.StopCapture();
}

// The driver does not wait for a stalled frame thread. Here the thread has read the status word
// and waits for the channel's picture lock (held by the display, say) while the driver publishes
// more pictures into its four buffers: from the third one on it is rewriting the buffer the
// engine is about to copy, and that picture must be dropped rather than shown torn.
TEST(CaptureStallTest, APictureRewrittenBeforeItIsCopiedIsDropped) {
    rec::Engine().Reset();
    rec::Engine().SetStandard(1);
    const size_t packedBytes = static_cast<size_t>(rec::Engine().lumaSize) * 3 / 2;
    RecordingHost host;
    rec::CaptureChannel channel(0, host);
    std::vector<uint8_t> area(vb::kFrameAreaStride);
    channel.AttachBoard(nullptr, 0, area.data(), 2);  // packed 4:1:1, video present
    uint32_t* status = vb::WordAt(area.data(), vb::kStatusWordOffset);
    auto fill = [&](uint32_t buffer, uint8_t value, size_t bytes) {
        std::vector<uint8_t> picture(bytes, value);
        vb::CopyToShared(area.data() + vb::kFrameBufferOffset[buffer], picture.data(), bytes);
    };

    struct Case {
        uint32_t publishedDuringStall;
        bool kept;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}, Case{4, false}}) {
        SCOPED_TRACE(testing::Message() << c.publishedDuringStall << " published during the stall");
        fill(0, 50, packedBytes);
        vb::PublishWord(status, 0 | vb::kStatusReady);
        const uint32_t writesBefore = channel.PictureWriteCount();
        std::thread frameThread;
        {
            plat::ScopedLock stall(channel.PictureLock());
            frameThread = std::thread([&] { channel.ConvertFrame(0 | vb::kStatusReady); });
            while (vb::LoadWord(status) != 0) plat::YieldSlice();  // taken, now waiting for the lock
            for (uint32_t k = 1; k <= c.publishedDuringStall; ++k) {
                fill(k & 3, static_cast<uint8_t>(100 + k), packedBytes);
                vb::PublishWord(status, (k & 3) | vb::kStatusReady);
            }
            // After three, the driver is half way through buffer 0 again.
            if (c.publishedDuringStall == 3) fill(0, 200, packedBytes / 2);
        }
        frameThread.join();

        if (c.kept) {
            EXPECT_EQ(channel.PictureWriteCount(), writesBefore + 1);
            std::vector<uint8_t> picture(packedBytes);
            channel.CopyYuv(picture.data());
            EXPECT_EQ(std::count(picture.begin(), picture.end(), 50), static_cast<long>(packedBytes));
        } else {
            EXPECT_EQ(channel.PictureWriteCount(), writesBefore) << "a rewritten picture went on";
            // The torn picture is not published: the newest picture and the one the display
            // shows while it runs a picture behind are still the last whole one.
            for (int half = 0; half < 2; ++half) {
                const std::vector<uint8_t> shown = HalfPicture(channel, half);
                EXPECT_EQ(std::count(shown.begin(), shown.end(), 50), static_cast<long>(packedBytes)) << half;
            }
        }
        vb::PublishWord(status, 0);
    }
}

}  // namespace
