/*
 * Runs the capture path against a virtual board driver, from published frame buffers through
 * conversion to the readers of a channel's pictures, its audio, its log entries and its pipeline.
 * The first group opens boards through the manager and lets the real frame thread work, so it
 * waits for conditions instead of counting frames. The stall and held-pass tests build a bare
 * channel on a frame area of their own and call ConvertFrame themselves, which fixes the order of
 * events between driver, frame thread and capture worker. Each test sets the engine's standard
 * before a channel exists, because a channel takes its size from it when constructed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "plat/Thread.h"
#include "plat/testing/WaitFor.h"
#include "plat/vboard/BoardInterface.h"
#include "plat/vboard/VirtualBoard.h"
#include "rec/BoardManager.h"
#include "rec/CaptureHost.h"
#include "rec/EngineValues.h"
#include "plat/pixels/PictureConvert.h"
#include "plat/pixels/PlanarPicture.h"

namespace {

namespace vb = plat::vboard;
using plat::testing::kWaitLimit;
using plat::testing::WaitFor;

// The channel and the word must stay next to each other in this order: PostLog fills both with one
// copy of eight bytes, the two 32-bit values that ConvertFrame posts.
struct LogEvent {
    int code;
    int32_t channel;
    int32_t word;
};

// Stands in for the engine around the channels. Log entries arrive on the frame thread while the
// test reads them, hence the mutex, and the wake count is atomic for the same reason. The layout
// fields have no lock, so a test sets them before the call that asks for the layout.
class RecordingHost : public rec::CaptureHost {
public:
    void PostLog(int32_t code, const void* payload, int length) override {
        LogEvent event{code, 0, 0};
        // A payload shorter than two words leaves channel and word at 0.
        if (length >= 8) std::memcpy(&event.channel, payload, 8);
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(event);
    }
    void WakeDisplay() override { ++displayWakes; }
    void GetLayout(int* split, int* tiles) override {
        *split = layoutSplit;
        tiles[0] = layoutFirst;
    }
    // Returns a copy, so the caller can walk through the entries without holding the mutex while
    // more are posted.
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
    // The lock covers the whole copy: without it the frame thread could give the slot another role
    // and unpack a new picture into it half way through.
    plat::pixels::CopyPlanes(channel.PictureHalf(half),
                    plat::pixels::EnginePictureTarget(picture.data(), rec::Engine().width, rec::Engine().height),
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

// Opens virtual boards through the manager and closes them after each test. Tests that loop over
// several setups, or close the boards to read the command log, call CloseBoards themselves, so
// TearDown often closes a second time and the manager has to accept that.
class CaptureTest : public testing::Test {
protected:
    void Open(std::vector<vb::BoardConfig> boards, int standard = 1) {
        vb::DriverConfig config;
        config.boards = std::move(boards);
        ASSERT_TRUE(vb::Configure(config));
        // The order matters: the driver needs its boards before OpenBoards looks for them, and the
        // engine needs its standard before channels are constructed, since they read width, height
        // and luma size from it at that moment.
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
        // The count is guarded by the picture lock, as ConvertFrame raises it there. Waiting for
        // three pictures gets past the slots' initial fill.
        ASSERT_TRUE(WaitFor([&] {
            plat::ScopedLock guard(channel->PictureLock());
            return channel->PictureWriteCount() >= 3;
        }, kWaitLimit));
        const int size = rec::Engine().PictureSize();
        std::vector<uint8_t> picture(static_cast<size_t>(size));
        channel->CopyYuv(picture.data());
        // The driver draws its frame number into the picture. Reading it back tells which frame
        // this is, so the test can compare every byte without controlling which picture happens to
        // be the newest.
        uint32_t frame = 0;
        ASSERT_TRUE(vb::ReadFrameCounter(picture.data(), rec::Engine().width, frame));
        std::vector<uint8_t> expected;
        ASSERT_TRUE(vb::ExpectedPicture(board, boardChannel, frame, standard_, expected));
        ASSERT_EQ(expected.size(), picture.size());
        EXPECT_TRUE(expected == picture) << "channel " << globalChannel << " frame " << frame;
    }

    // Declared before the manager, which is constructed with a reference to it and is therefore
    // destroyed first.
    RecordingHost host_;
    rec::BoardManager manager_{host_};
    int standard_ = 1;
};

TEST_F(CaptureTest, ChannelsRunBoardAfterBoardAndPicturesMatchTheDriverExactly) {
    struct Case {
        int standard;
        int subType;
    };
    // Both standards run with a sub-type from 2 up, which selects the packed 4:1:1 unpack, and
    // with one below 2, which selects line pairs. Global numbers run on from board to board: the
    // first has channels 0 to 3, the second 4 and 5, so global channel 5 is channel 1 of board 1.
    for (const Case c : {Case{1, 2}, Case{1, 0}, Case{0, 3}, Case{0, 1}}) {
        SCOPED_TRACE(testing::Message() << "standard " << c.standard << " sub-type " << c.subType);
        Open({Board(1, c.subType, 4), Board(18, 2, 2)}, c.standard);
        EXPECT_EQ(manager_.ChannelCount(), 6);
        EXPECT_EQ(rec::Engine().channelCount, 6);
        ASSERT_TRUE(manager_.StartCapture());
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
            // With mixed types that go together, such as 1 and 18, the type reported is that of
            // the first board.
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

// Two kinds of failure are kept apart. A device that cannot be opened is passed over and the
// remaining board still works; a board that opens but reports an error makes the whole call fail,
// and no channels are left, not even those of the good board before it.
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
    // Capturing must begin before OpenBoards, which writes the message; error 5 appears there as
    // eight hexadecimal digits.
    testing::internal::CaptureStderr();
    int type = 0, subType = 0;
    EXPECT_FALSE(manager_.OpenBoards(1, &type, &subType));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MSGBOX\tError\terror : 0x00000005\n");
    EXPECT_EQ(manager_.ChannelCount(), 0);
}

TEST_F(CaptureTest, SignalLossIsLoggedAndShowsTheNoSignalPicture) {
    Open({Board(1, 2, 4)});
    ASSERT_TRUE(manager_.StartCapture());
    rec::CaptureChannel* channel = manager_.Channel(2);
    vb::SetSignalLoss(0, 2, true);
    ASSERT_TRUE(WaitFor([&] { return channel->VideoState() == 0; }, kWaitLimit));
    // The newest picture and the one before it are now the (default black) no-signal picture.
    for (int i = 0; i < 2; ++i) {
        const std::vector<uint8_t> picture = HalfPicture(*channel, i);
        EXPECT_EQ(picture[0], 0);
        // The luma plane comes first, so index lumaSize is the first chroma sample; 0 with 128 is
        // the black that FillNoSignal writes when the host supplies no picture.
        EXPECT_EQ(picture[static_cast<size_t>(rec::Engine().lumaSize)], 128);
    }
    vb::SetSignalLoss(0, 2, false);
    ASSERT_TRUE(WaitFor([&] { return channel->VideoState() != 0; }, kWaitLimit));
    ExpectExactPicture(2, 0, 2);
    manager_.StopCapture();

    std::vector<LogEvent> changes;
    for (const LogEvent& e : host_.Events()) {
        if (e.code == 1501 && e.channel == 2) changes.push_back(e);
    }
    // ConvertFrame posts an entry when the video word differs from the one it last saw, so one
    // loss and one return make two. A third would mean that starting the capture or an unchanged
    // word was logged as well.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].word, 0);
    EXPECT_NE(changes[1].word, 0);
}

// Follows marked samples from a board's audio slot to a channel's ring. Type 1 keeps the slot
// number. Type 6 with 8 or 6 channels reverses each group of four, so slot 0 reaches channel 3 and
// slot 5 reaches channel 6, while with 16 channels slot 5 stays at channel 5.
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
        ASSERT_TRUE(manager_.StartCapture());
        // Flipping the sign bit adds 128 modulo 256: slot 5 carries -3, which is 253 as a byte,
        // and arrives as 125, that is 120 + 5.
        const uint8_t marker = static_cast<uint8_t>(120 + c.slot);
        std::vector<uint8_t> audio(rec::AudioRing::kBytes);
        if (c.expectedChannel >= 0) {
            int got = 0;
            // A read empties the ring, so the length has to be kept from the very read that ended
            // the wait. Testing the first and the last byte shows that no other slot's samples
            // were mixed in.
            ASSERT_TRUE(WaitFor([&] { return (got = manager_.Channel(c.expectedChannel)->Audio().Read(audio.data())) != 0; }, kWaitLimit));
            EXPECT_EQ(audio[0], marker);
            EXPECT_EQ(audio[static_cast<size_t>(got - 1)], marker);
        } else {
            // Slot 4 of a reversed six-channel board would reach channel 7, which does not exist;
            // its samples are dropped and the board keeps running.
            int got = 0;
            ASSERT_TRUE(WaitFor([&] { return (got = manager_.Channel(0)->Audio().Read(audio.data())) != 0; }, kWaitLimit));
            // Channel 0 of a reversed group is fed by slot 3, hence 123.
            EXPECT_EQ(audio[0], 120 + 3);
        }
        manager_.StopCapture();
        manager_.CloseBoards();
    }
}

// Counts over the board's whole log, so commands sent at opening are included in what a test finds
// later. Shorter entries are skipped before their third word is read.
uint32_t CountCommands(int board, uint32_t command, uint32_t word1, uint32_t word2) {
    uint32_t n = 0;
    for (const auto& words : vb::CommandLog(board)) {
        if (words.size() > 2 && words[0] == command && words[1] == word1 && words[2] == word2) ++n;
    }
    return n;
}

TEST_F(CaptureTest, ChannelControlOnlyForLargeSystemsOnBoardsThatTakeIt) {
    // 16 and 8 channels make 24, a system large enough for channel control; the last part shows
    // that 16 alone are not.
    Open({Board(1, 3, 16), Board(1, 3, 8)});
    ASSERT_EQ(manager_.ChannelCount(), 24);
    EXPECT_EQ(CountCommands(1, vb::kCmdChannelControl, 7, 3), 1u);
    host_.layoutSplit = 1;
    host_.layoutFirst = 7;
    manager_.RearmLargeBoards();
    EXPECT_EQ(CountCommands(0, vb::kCmdChannelControl, 7, 0), 1u) << "channel 7 shown alone";
    // Channel 6 was given 3 at opening and again by the rearm, as it is not the one shown, which
    // makes two. Channel 7 received 0 in the rearm instead.
    EXPECT_EQ(CountCommands(0, vb::kCmdChannelControl, 6, 3), 2u);
    manager_.CloseBoards();

    Open({Board(1, 2, 16), Board(1, 2, 8)});
    manager_.RearmLargeBoards();
    // Expecting 0 relies on Open configuring the driver anew, which starts an empty log; the same
    // command was found once in the part above.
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
    // An empty queue means here that the command thread has taken the gain command and is spending
    // its 50 ms on it. The colour calls must fall within that time: if the thread took the first
    // one early, the value 10 would reach the board too and the count of one would fail.
    ASSERT_TRUE(WaitFor([&] { return manager_.Board(0)->QueuedCommands() == 0; }, kWaitLimit));
    channel->SetColor(2, 10);
    channel->SetColor(2, 20);
    channel->SetColor(2, 0x130);
    channel->SetColor(3, 40);
    ASSERT_TRUE(WaitFor([&] { return manager_.Board(0)->QueuedCommands() == 0; }, kWaitLimit));
    manager_.CloseBoards();
    std::vector<uint32_t> contrast;
    for (const auto& words : vb::CommandLog(0)) {
        // Word 1 holds the channel, word 3 the parameter and word 4 the value, so the command for
        // parameter 3 is left out of the count.
        if (words[0] == vb::kCmdColor && words[1] == 1 && words[3] == 2) contrast.push_back(words[4]);
    }
    ASSERT_EQ(contrast.size(), 1u);
    EXPECT_EQ(contrast[0], 0x30u) << "the last value, low 8 bits";
}

}  // namespace

namespace {

// The callbacks run on the channel's capture worker while the test thread polls the counters, so
// these are atomic.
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
    ASSERT_TRUE(manager_.StartCapture());
    ASSERT_TRUE(WaitFor([&] { return pipeline.pictures >= 3; }, kWaitLimit));
    EXPECT_EQ(pipeline.starts, 1);

    channel->Enable(false);
    ASSERT_TRUE(WaitFor([&] { return pipeline.pauses != 0; }, kWaitLimit));
    const int whilePaused = pipeline.pictures;
    // The frame thread goes on converting the board's pictures (for the display) while the
    // channel is disabled: a few of those, and none of them reached the pipeline.
    const auto written = [&] {
        plat::ScopedLock guard(channel->PictureLock());
        return channel->PictureWriteCount();
    };
    const uint32_t writtenWhenPaused = written();
    ASSERT_TRUE(WaitFor([&] { return written() >= writtenWhenPaused + 5; }, kWaitLimit));
    // The extra one leaves room for a single pass that overlaps the moment whilePaused was read.
    EXPECT_LE(pipeline.pictures, whilePaused + 1) << "a disabled channel codes nothing";

    channel->Enable(true);
    ASSERT_TRUE(WaitFor([&] { return pipeline.pictures >= whilePaused + 3; }, kWaitLimit));
    channel->Close();
    // Read without waiting: Close must not return before the worker has left its thread and
    // reported the stop.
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
    // Open is never called, so there is no capture worker, and the test's own thread plays the
    // frame thread.
    rec::CaptureChannel channel(0, host);
    std::vector<uint8_t> area(vb::kFrameAreaStride);
    channel.AttachBoard(nullptr, 0, area.data(), 2);  // packed 4:1:1, video present
    uint32_t* status = vb::WordAt(area.data(), vb::kStatusWordOffset);
    // One value throughout the packed buffer unpacks to the same value in all three planes, as the
    // average of two equal chroma bytes is that byte. Counting the 50s therefore shows whether any
    // byte came from a later picture, which carries 101 to 104 or 200.
    auto fill = [&](uint32_t buffer, uint8_t value, size_t bytes) {
        std::vector<uint8_t> picture(bytes, value);
        vb::CopyToShared(area.data() + vb::kFrameBufferOffset[buffer], picture.data(), bytes);
    };

    struct Case {
        uint32_t publishedDuringStall;
        bool kept;
    };
    // The engine has taken buffer 0, and later pictures go to buffers 1, 2, 3 and 0. After two,
    // the driver's next target is buffer 3 and the copy is good. After three, the next target is
    // buffer 0, so the picture is dropped although the status word names buffer 3. After four,
    // buffer 0 has been replaced completely.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, false}, Case{4, false}}) {
        SCOPED_TRACE(testing::Message() << c.publishedDuringStall << " published during the stall");
        fill(0, 50, packedBytes);
        vb::PublishWord(status, 0 | vb::kStatusReady);
        const uint32_t writesBefore = channel.PictureWriteCount();
        // Declared outside the block because the join must follow the release of the lock:
        // ConvertFrame is waiting for it, and joining inside would never end.
        std::thread frameThread;
        {
            plat::ScopedLock stall(channel.PictureLock());
            frameThread = std::thread([&] { channel.ConvertFrame(0 | vb::kStatusReady); });
            // Taken, now waiting for the lock (the thread is joined below either way).
            EXPECT_TRUE(WaitFor([&] { return vb::LoadWord(status) == 0; }, kWaitLimit));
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
                // This depends on the order of the cases: the kept ones come first and leave
                // pictures of 50 in both halves. A dropped case at the start would find the slots'
                // initial fill.
                const std::vector<uint8_t> shown = HalfPicture(channel, half);
                EXPECT_EQ(std::count(shown.begin(), shown.end(), 50), static_cast<long>(packedBytes)) << half;
            }
        }
        vb::PublishWord(status, 0);
    }
}

}  // namespace

namespace {

// A channel on a frame area of its own, whose capture pass holds the picture it was handed until
// the test lets it go: the frame thread (the test) then runs ahead of a slow encoder.
class HeldPassTest : public testing::Test {
protected:
    struct Pass {
        std::vector<uint8_t> picture;  // as handed over
        bool hasVideo = false;
        bool unchanged = false;  // the same when the pass let it go
    };

    class Host : public RecordingHost {
    public:
        const uint8_t* NoSignalPicture() override { return noSignal.data(); }
        std::vector<uint8_t> noSignal;
    };

    class HoldingPipeline : public rec::ChannelPipeline {
    public:
        // Runs on the capture worker. It copies the planes on entry, waits until the test has
        // released this pass, then copies them again and compares. As the channel gives up the
        // coded slot after this call returns, the slot stays in the coding role for the whole
        // wait. Waiting gives up the mutex, so the test can read the passes meanwhile.
        void OnPicture(const rec::CapturedPicture& picture) override {
            Pass pass{Engine(picture.Planes()), picture.hasVideo, false};
            std::unique_lock<std::mutex> lock(mutex);
            const size_t index = passes.size();
            passes.push_back(pass);
            changed.notify_all();
            changed.wait(lock, [&] { return released > index; });
            passes[index].unchanged = Engine(picture.Planes()) == pass.picture;
            ++finished;
            changed.notify_all();
        }
        static std::vector<uint8_t> Engine(const plat::pixels::PlanarSource& planes) {
            const int w = rec::Engine().width, h = rec::Engine().height;
            std::vector<uint8_t> out(static_cast<size_t>(rec::Engine().PictureSize()));
            plat::pixels::CopyPlanes(planes, plat::pixels::EnginePictureTarget(out.data(), w, h), w, h);
            return out;
        }
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Pass> passes;
        // Both are counts under the mutex: pass i may go on once released exceeds i, and has gone
        // once finished exceeds i.
        size_t released = 0;
        size_t finished = 0;
    };

    void SetUp() override {
        rec::Engine().Reset();
        rec::Engine().SetStandard(1);
        width_ = rec::Engine().width;
        height_ = rec::Engine().height;
        // Luma 16 with chroma 100 differs from the 0 and 128 the slots start with, so a slot that
        // was never given the host's picture is noticed.
        host_.noSignal.assign(static_cast<size_t>(rec::Engine().PictureSize()), 100);
        std::fill_n(host_.noSignal.begin(), static_cast<int>(rec::Engine().lumaSize), 16);
        area_.assign(vb::kFrameAreaStride, 0);
        channel_ = std::make_unique<rec::CaptureChannel>(0, host_);
        channel_->AttachBoard(nullptr, 0, area_.data(), 2);
        // The pipeline is set before Open, because the worker calls it as soon as its thread
        // starts.
        channel_->SetPipeline(&pipeline_);
        channel_->Enable(true);
        ASSERT_TRUE(channel_->Open(false));
    }
    void TearDown() override {
        {
            std::lock_guard<std::mutex> lock(pipeline_.mutex);
            // Exceeds every pass index, so a pass still held after a failed assertion goes on, as
            // do later ones. Without this, Close would wait for a worker that never returns from
            // OnPicture.
            pipeline_.released = SIZE_MAX;
        }
        pipeline_.changed.notify_all();
        channel_->Close();
    }

    // Picture n: each chroma sample twice along its row, as the board's 4:1:1 layout carries it,
    // so that it comes out of the unpack exactly.
    std::vector<uint8_t> Picture(int n) const {
        std::vector<uint8_t> picture(static_cast<size_t>(rec::Engine().PictureSize()));
        const size_t luma = static_cast<size_t>(width_) * height_;
        // Consecutive pictures differ by 41 in each luma byte, modulo 256, so an older picture
        // cannot pass for a newer one.
        for (size_t i = 0; i < luma; ++i) picture[i] = static_cast<uint8_t>(i * 7 + n * 41 + (i >> 9));
        for (size_t i = luma; i < picture.size(); i += 2) {
            picture[i] = picture[i + 1] = static_cast<uint8_t>(i * 3 + n * 13);
        }
        return picture;
    }
    // The driver fills buffer n & 3 with picture n and publishes it; the frame thread takes it.
    void Deliver(int n) {
        const uint32_t buffer = static_cast<uint32_t>(n) & vb::kStatusBufferMask;
        const std::vector<uint8_t> picture = Picture(n);
        const uint8_t* u = picture.data() + static_cast<size_t>(width_) * height_;
        const uint8_t* v = u + static_cast<size_t>(width_ / 2) * (height_ / 2);
        std::vector<uint8_t> packed(static_cast<size_t>(width_) * height_ * 3 / 2);
        for (int line = 0; line < height_; ++line) {
            uint8_t* out = packed.data() + static_cast<size_t>(line) * width_ * 3 / 2;
            const uint8_t* y = picture.data() + static_cast<size_t>(line) * width_;
            for (int g = 0; g < width_ / 4; ++g) {
                const size_t c = static_cast<size_t>(line / 2) * (width_ / 2) + 2 * g;
                const uint8_t group[6] = {y[4 * g], u[c], y[4 * g + 1], v[c], y[4 * g + 2], y[4 * g + 3]};
                std::copy(group, group + 6, out + 6 * g);
            }
        }
        vb::CopyToShared(area_.data() + vb::kFrameBufferOffset[buffer], packed.data(), packed.size());
        Publish(buffer);
    }
    void Publish(uint32_t buffer) {
        uint32_t* status = vb::WordAt(area_.data(), vb::kStatusWordOffset);
        vb::PublishWord(status, buffer | vb::kStatusReady);
        // The test acts as the frame thread: it converts first and then wakes the worker, which
        // thus finds the new picture as the newest.
        EXPECT_TRUE(channel_->ConvertFrame(buffer | vb::kStatusReady));
        channel_->OnFrame();
    }
    // Takes effect at the next ConvertFrame, which is where the channel reads the video word.
    void SetSignal(bool present) {
        vb::PublishWord(vb::WordAt(area_.data(), vb::kVideoWordOffset), present ? 1 : 0);
    }
    // Counts passes that have been handed a picture; the last of them is normally still held.
    [[nodiscard]] bool WaitForPasses(size_t n) {
        std::unique_lock<std::mutex> lock(pipeline_.mutex);
        return pipeline_.changed.wait_for(lock, kWaitLimit, [&] { return pipeline_.passes.size() >= n; });
    }
    // Lets the held pass go and waits until it has.
    [[nodiscard]] bool Release() {
        std::unique_lock<std::mutex> lock(pipeline_.mutex);
        // The old count is the index of the pass being held, so a pass must be waiting when this
        // is called. Once it returns true, that pass has stored its unchanged result.
        const size_t index = pipeline_.released++;
        pipeline_.changed.notify_all();
        return pipeline_.changed.wait_for(lock, kWaitLimit, [&] { return pipeline_.finished > index; });
    }
    Pass PassAt(size_t i) {
        std::lock_guard<std::mutex> lock(pipeline_.mutex);
        return pipeline_.passes.at(i);
    }
    // What every reader of the newest picture gets, and what the display shows a picture behind.
    void ExpectShown(const std::vector<uint8_t>& newest, const std::vector<uint8_t>& before, const char* what) {
        SCOPED_TRACE(what);
        std::vector<uint8_t> yuv(newest.size());
        channel_->CopyYuv(yuv.data());
        EXPECT_TRUE(yuv == newest) << "KvlGetYUVData";
        std::vector<uint8_t> rgb(static_cast<size_t>(width_) * height_ * 3), expectedRgb(rgb.size());
        channel_->CopyRgb(rgb.data());
        plat::pixels::PictureToRgb24(expectedRgb.data(), newest.data(), width_, height_);
        EXPECT_TRUE(rgb == expectedRgb) << "KvlGetRGBData";
        uint32_t written = 0;
        {
            plat::ScopedLock guard(channel_->PictureLock());
            written = channel_->PictureWriteCount();
        }
        // The halves swap with each conversion: after the first, the count is 1 and half 0 is the
        // newest; after the second, half 1 is. The count cannot move between these reads, because
        // conversions happen on the test's own thread.
        EXPECT_TRUE(HalfPicture(*channel_, static_cast<int>((written + 1) % 2)) == newest) << "display, caught up";
        EXPECT_TRUE(HalfPicture(*channel_, static_cast<int>(written % 2)) == before) << "display, one behind";
    }

    Host host_;
    HoldingPipeline pipeline_;
    std::vector<uint8_t> area_;
    // Declared after the host, the pipeline and the frame area, so that it is destroyed before the
    // objects it points to.
    std::unique_ptr<rec::CaptureChannel> channel_;
    int width_ = 0, height_ = 0;
};

TEST_F(HeldPassTest, TheFrameThreadRunsAheadOfASlowPassWhichCodesItsPictureUntouched) {
    Deliver(0);
    ASSERT_TRUE(WaitForPasses(1));
    EXPECT_TRUE(PassAt(0).picture == Picture(0));
    // More pictures than the channel has slots, while the pass still codes picture 0.
    for (int n = 1; n <= 2 * rec::CaptureChannel::kPictureSlots; ++n) {
        Deliver(n);
        ExpectShown(Picture(n), Picture(n - 1), "after each conversion");
    }
    ASSERT_TRUE(Release());
    EXPECT_TRUE(PassAt(0).unchanged) << "the slot being coded was written meanwhile";
    // The new-frame mark is a flag and not a count, so the many pictures delivered during the
    // first pass lead to one further pass, on the newest of them.
    ASSERT_TRUE(WaitForPasses(2));
    const int last = 2 * rec::CaptureChannel::kPictureSlots;
    EXPECT_TRUE(PassAt(1).picture == Picture(last)) << "the next pass takes the newest picture";
    ASSERT_TRUE(Release());
    // Picture 0 counts as well, so last + 1 means that no conversion was dropped while the pass
    // was held.
    EXPECT_EQ(channel_->PictureWriteCount(), static_cast<uint32_t>(last + 1));
}

TEST_F(HeldPassTest, SignalLostWhileAPictureIsCodedShowsNoSignalAndTheCodedPictureStays) {
    Deliver(0);
    ASSERT_TRUE(WaitForPasses(1));
    Deliver(1);
    SetSignal(false);
    // Buffer 2 was never filled, and it is not read: with the video word at 0, ConvertFrame puts
    // the no-signal picture into each slot except the one being coded, which gets it when the pass
    // releases it.
    Publish(2);
    EXPECT_EQ(channel_->VideoState(), 0u);
    ExpectShown(host_.noSignal, host_.noSignal, "signal lost");
    ASSERT_TRUE(Release());
    EXPECT_TRUE(PassAt(0).unchanged) << "the picture being coded was replaced while it was coded";
    ASSERT_TRUE(WaitForPasses(2));
    EXPECT_TRUE(PassAt(1).picture == host_.noSignal);
    EXPECT_FALSE(PassAt(1).hasVideo);
    Publish(3);  // still no signal: nothing changes
    ExpectShown(host_.noSignal, host_.noSignal, "still lost");

    SetSignal(true);
    Deliver(4);
    // The newest slot holds the new picture while the one before it still shows no signal, so a
    // display running one behind changes over a picture later.
    ExpectShown(Picture(4), host_.noSignal, "signal back");
    ASSERT_TRUE(Release());
    ASSERT_TRUE(WaitForPasses(3));
    EXPECT_TRUE(PassAt(2).picture == Picture(4));
    EXPECT_TRUE(PassAt(2).hasVideo);
    ASSERT_TRUE(Release());

    std::vector<int32_t> words;
    for (const LogEvent& e : host_.Events()) {
        if (e.code == 1501) words.push_back(e.word);
    }
    // Five conversions ran, but the video word changed at just two of them, the loss and the
    // return.
    EXPECT_EQ(words, (std::vector<int32_t>{0, 1}));
}

}  // namespace
