/*
 * Tests a decode channel from pushed packet to shown picture and recorded file, then the picture
 * time reader and the channel table. The fixture codes one short scene for the whole suite and
 * gives each test a new channel and an empty folder. Feed pushes a packet and decodes it on the
 * test's own thread, so results can be checked as soon as it returns; the tests that start the
 * real decode thread don't use Feed. Recording tests switch recording on, feed pictures, switch it
 * off and then inspect the file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "channels/ChannelTable.h"
#include "channels/DecodeChannel.h"
#include "channels_testkit/CodedPictures.h"
#include "plat/testing/FileSizeLimit.h"
#include "plat/testing/ToolInstalled.h"
#include "codec/PictureHeader.h"
#include "fmt/AviFile.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
constexpr int kW = kPictureWidth;
constexpr int kH = kPalHeight;

class DecodeChannelTest : public ::testing::Test {
protected:
    // Coded once and shared, so tests must not change the pictures. The first is intra and the
    // following ones depend on those before them.
    static void SetUpTestSuite() { pictures_ = new auto(testing::CodeScene(kW, kH, 6)); }
    static void TearDownTestSuite() { delete pictures_; }

    void SetUp() override {
        // The process id and test name keep runs that go on at the same time out of each other's
        // folders.
        folder_ = fs::temp_directory_path() / ("kvl-channel-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        channel_ = std::make_unique<CDecodeChannel>(0, kW, kH);
        ASSERT_TRUE(channel_->Created());
    }
    void TearDown() override {
        // The channel goes first, so that it no longer uses the folder when that is removed.
        channel_.reset();
        fs::remove_all(folder_);
    }

    // Pushes one packet and runs the decode pass over it, as the decode thread would.
    void Feed(int32_t kind, const std::vector<uint8_t>& payload, int32_t id = 2) {
        const auto packet = testing::StreamPacket(id, kind, payload);
        channel_->PushPacket(packet.data(), packet.data() + kStreamHeadSize, static_cast<int32_t>(payload.size()));
        channel_->DecodeRound();
    }
    // Copies under the picture lock, so the result stays fixed while later packets are decoded.
    // The size is a full luma plane plus two quarter-size chroma planes: 352 x 288 x 3 / 2 =
    // 152064 bytes.
    std::vector<uint8_t> Shown() {
        plat::ScopedLock guard(channel_->PictureLock());
        return std::vector<uint8_t>(channel_->DisplayPicture(), channel_->DisplayPicture() + kW * kH * 3 / 2);
    }
    static const std::vector<std::vector<uint8_t>>& Pictures() { return *pictures_; }

    static inline std::vector<std::vector<uint8_t>>* pictures_ = nullptr;
    fs::path folder_;
    std::unique_ptr<CDecodeChannel> channel_;
};

// Black is luma 0 with neutral chroma 128, so the first 101376 bytes must be 0 and the remaining
// 50688 must be 128.
bool IsBlack(const std::vector<uint8_t>& picture) {
    for (size_t i = 0; i < picture.size(); ++i)
        if (picture[i] != (i < static_cast<size_t>(kW * kH) ? 0 : 128)) return false;
    return true;
}

TEST_F(DecodeChannelTest, ShowsWhatTheDecoderMakesOfTheStreamWithItsTime) {
    EXPECT_TRUE(IsBlack(Shown()));
    ASSERT_TRUE(channel_->Bind(0, 2, kModeLive, nullptr));
    std::vector<std::vector<uint8_t>> sent;
    for (int n = 0; n < 4; ++n) {
        Feed(STREAM_LIVE, Pictures()[n]);
        sent.push_back(Pictures()[n]);
        // The reference decodes the whole stream so far from its start, because an inter picture
        // can't be decoded without its predecessors.
        EXPECT_EQ(Shown(), testing::DecodeAll(kW, kH, sent)) << "picture " << n;
    }
    // The time follows the last picture fed: picture n is stamped 10:20 and n seconds, so the
    // fourth one gives second 3.
    const SYSTEMTIME t = channel_->GetFrameTime();
    EXPECT_EQ(t.wYear, 2021);
    EXPECT_EQ(t.wHour, 10);
    EXPECT_EQ(t.wSecond, 3);
    EXPECT_EQ(channel_->IsPlaybackEnd(), 0);
}

TEST_F(DecodeChannelTest, BindingIsExclusiveUntilReset) {
    ASSERT_TRUE(channel_->Bind(1, 3, kModeLive, nullptr));
    // Refused although it names another source and mode: what counts is that the channel is
    // already bound.
    EXPECT_FALSE(channel_->Bind(2, 0, kModePlayback, nullptr));
    EXPECT_TRUE(channel_->IsBoundTo(1, 3, kModeLive));
    Feed(STREAM_LIVE, Pictures()[0]);
    EXPECT_FALSE(IsBlack(Shown()));
    // Reset must undo all that binding and decoding left behind: the picture, the source numbers
    // and the time. The last Bind shows that the channel is free again.
    channel_->Reset();
    EXPECT_TRUE(IsBlack(Shown()));
    EXPECT_EQ(channel_->Slot(), NO_DVR);
    EXPECT_EQ(channel_->StationChannel(), NO_DVR);
    EXPECT_EQ(channel_->GetFrameTime().wYear, 0);
    EXPECT_TRUE(channel_->Bind(2, 0, kModePlayback, nullptr));
}

TEST_F(DecodeChannelTest, ResetDropsPacketsQueuedForTheOldBinding) {
    ASSERT_TRUE(channel_->Bind(0, 0, kModeLive, nullptr));
    const auto packet = testing::StreamPacket(0, STREAM_LIVE, Pictures()[0]);
    // Pushed without a DecodeRound, so the packet is still queued when Reset comes. If it
    // survived, the thread started below could decode it and the picture would no longer be black.
    channel_->PushPacket(packet.data(), packet.data() + kStreamHeadSize, static_cast<int32_t>(Pictures()[0].size()));
    channel_->Reset();
    ASSERT_TRUE(channel_->StartThread());
    channel_->StopThread();  // the thread found nothing to decode
    EXPECT_TRUE(IsBlack(Shown()));
}

TEST_F(DecodeChannelTest, PlaybackEndPacketSetsTheEndFlagAndShortPayloadsChangeNothing) {
    ASSERT_TRUE(channel_->Bind(0, 1, kModePlayback, nullptr));
    Feed(STREAM_PLAYBACK, Pictures()[0]);
    const auto before = Shown();
    const SYSTEMTIME timeBefore = channel_->GetFrameTime();
    EXPECT_EQ(channel_->IsPlaybackEnd(), 0);
    // Ten bytes are fewer than the 16 that ReadPictureTime needs, so neither the picture nor its
    // time may change.
    Feed(STREAM_PLAYBACK, std::vector<uint8_t>(10, 0xFF));
    // The end is told by the packet's kind alone; its payload is empty.
    Feed(STREAM_PLAYBACK_END, {});
    EXPECT_EQ(channel_->IsPlaybackEnd(), 1);
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(channel_->GetFrameTime().wSecond, timeBefore.wSecond);
    EXPECT_EQ(channel_->GetFrameTime().wYear, 2021);
}

// No packet is pushed, so a stop that failed to wake the thread would show up as a hang here, not
// as a failed expectation.
TEST_F(DecodeChannelTest, StoppingReturnsWhileTheThreadWaitsOnAnEmptyRing) {
    ASSERT_TRUE(channel_->StartThread());
    channel_->StopThread();
    ASSERT_TRUE(channel_->StartThread());  // a stopped channel can run again
    ASSERT_TRUE(channel_->Bind(0, 0, kModeLive, nullptr));
    channel_->StopThread();
}

// Error output is merged into the result, so a failed check prints what ffprobe complained about.
// The path is put in single quotes and must not contain one itself. If the command can't be
// started, the result is empty.
std::string Probe(const std::string& path) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries stream=codec_tag_string,width,height,nb_frames -of "
        "default=noprint_wrappers=1 '" + path + "' 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST_F(DecodeChannelTest, LiveRecordingOpensAtAnIntraPictureAndIsReadableByFfprobeAndAviFile) {
    ASSERT_TRUE(channel_->Bind(0, 2, kModeLive, nullptr));
    channel_->SetRecordPath(folder_.c_str());
    // An inter picture first: seen and decoded, but the file waits for an intra picture.
    Feed(STREAM_LIVE, Pictures()[0]);
    // Switched on after the intra picture has gone by, so the next picture is an inter one and
    // can't open the file.
    channel_->SetRecord(true);
    Feed(STREAM_LIVE, Pictures()[1]);
    EXPECT_FALSE(channel_->RecordFileOpen());
    // A second intra picture: the scene's first picture again is intra.
    Feed(STREAM_LIVE, Pictures()[0]);
    ASSERT_TRUE(channel_->RecordFileOpen());
    // With the intra picture that opened the file, these four make the five chunks expected below.
    for (int n = 1; n <= 4; ++n) Feed(STREAM_LIVE, Pictures()[n]);
    channel_->SetRecord(false);  // closes at once, without waiting for another packet
    EXPECT_FALSE(channel_->RecordFileOpen());

    const std::string path = channel_->RecordFilePath();
    // Named by the picture decoded before the file opened (10:20:01), without leading zeros.
    EXPECT_EQ(fs::path(path).filename(), "Cam03--2021-07-08-10-20-1.avi");

    rec::AviFile file;
    ASSERT_TRUE(file.Open(path, rec::AviFile::kRead, 0, 0, 0, 0, 0, {}));
    EXPECT_EQ(file.VideoChunks(), 5u);
    EXPECT_EQ(file.Width(), kW);
    EXPECT_EQ(file.Height(), kH);
    // Index flags are expected to be zero even for the intra picture at the start.
    for (const auto& e : file.Entries()) EXPECT_EQ(e.flags, 0u);
    int kind = 0;
    uint32_t value = 0;
    ASSERT_TRUE(file.SeekEntry(0, kind, value));
    std::vector<uint8_t> chunk(STREAM_MAX_PAYLOAD);
    const int32_t got = file.ReadChunk(chunk.data(), static_cast<uint32_t>(chunk.size()));
    ASSERT_EQ(got, static_cast<int32_t>(Pictures()[0].size()));
    // The chunk has to equal the payload byte for byte, which also shows that the stream head is
    // not written to the file.
    EXPECT_EQ(0, std::memcmp(chunk.data(), Pictures()[0].data(), static_cast<size_t>(got)));

    // The skip comes after the checks that need no outside tool, so those have run on every
    // machine.
    if (!plat::testing::ToolInstalled("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed: whether it reads the recording is not checked";
    const std::string probe = Probe(path);
    EXPECT_NE(probe.find("width=352"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=288"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_tag_string=ZMP5"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_frames=5"), std::string::npos) << probe;
}

// With no picture decoded before the file opens, the name takes the time of the first recorded
// picture, 10:20:00, hence the single 0 at its end.
TEST_F(DecodeChannelTest, RecordingWithoutAnEarlierPictureIsNamedByItsFirstPictureAndNeverReplacesAFile) {
    ASSERT_TRUE(channel_->Bind(0, 0, kModeLive, nullptr));
    channel_->SetRecordPath(folder_.c_str());
    channel_->SetRecord(true);
    Feed(STREAM_LIVE, Pictures()[0]);
    Feed(STREAM_LIVE, Pictures()[1]);
    channel_->SetRecord(false);
    const std::string first = channel_->RecordFilePath();
    EXPECT_EQ(fs::path(first).filename(), "Cam01--2021-07-08-10-20-0.avi");

    // The same picture starts the second recording, so it would get the same name as the first and
    // has to be given another. The folder is not set again: the record path must outlast Reset.
    channel_->Reset();
    ASSERT_TRUE(channel_->Bind(0, 0, kModeLive, nullptr));
    channel_->SetRecord(true);
    Feed(STREAM_LIVE, Pictures()[0]);
    channel_->SetRecord(false);
    const std::string second = channel_->RecordFilePath();
    EXPECT_NE(second, first);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    rec::AviFile file;
    ASSERT_TRUE(file.Open(first, rec::AviFile::kRead, 0, 0, 0, 0, 0, {}));
    // Two chunks, as fed the first time, show that the second recording left this file alone.
    EXPECT_EQ(file.VideoChunks(), 2u);
}

TEST_F(DecodeChannelTest, RecordingIsSkippedWhenTheFolderIsMissingOrTooLong) {
    ASSERT_TRUE(channel_->Bind(0, 0, kModeLive, nullptr));
    channel_->SetRecordPath((folder_ / "missing").c_str());
    channel_->SetRecord(true);
    Feed(STREAM_LIVE, Pictures()[0]);
    EXPECT_FALSE(channel_->RecordFileOpen());
    // Recording is still requested, so the next intra picture tries again with the new folder. Its
    // 5000 characters exceed PATH_MAX, which is 4096 on Linux.
    channel_->SetRecordPath(std::string(5000, 'x').c_str());
    Feed(STREAM_LIVE, Pictures()[0]);
    EXPECT_FALSE(channel_->RecordFileOpen());
    // Still decoding meanwhile.
    EXPECT_FALSE(IsBlack(Shown()));
}

// A local recording on a full drive: the failed write stops it (the file closed as far as it
// goes), and the failure waits, with the file's path, to be taken once; a close that fails when
// the user stops the recording is one too.
TEST_F(DecodeChannelTest, RecordingThatCannotBeWrittenStopsAndIsReportedOnce) {
    ASSERT_TRUE(channel_->Bind(0, 2, kModeLive, nullptr));
    channel_->SetRecordPath(folder_.c_str());
    channel_->SetRecord(true);
    {
        // Stands in for a full drive while this scope lasts. The intra picture must still open the
        // file, so that it is a later write that fails.
        const plat::testing::FileSizeLimit full(16 * 1024);
        ASSERT_TRUE(full.Set());
        Feed(STREAM_LIVE, Pictures()[0]);
        ASSERT_TRUE(channel_->RecordFileOpen());
        // The failure may show only after several writes, so up to 100 pictures are fed, stopping
        // after the round in which the request is dropped.
        for (int round = 0; round < 20 && channel_->RecordRequested(); ++round)
            for (int n = 1; n <= 5; ++n) Feed(STREAM_LIVE, Pictures()[n]);
    }
    EXPECT_FALSE(channel_->RecordRequested()) << "the recording went on writing nothing";
    EXPECT_FALSE(channel_->RecordFileOpen());
    std::string path;
    ASSERT_TRUE(channel_->TakeRecordFault(&path));
    EXPECT_EQ(path, channel_->RecordFilePath());
    EXPECT_TRUE(fs::exists(path));
    // Taking the fault clears it. The path is optional, so null is passed where only the answer
    // matters.
    EXPECT_FALSE(channel_->TakeRecordFault(nullptr)) << "told twice";
    // The round starts with an intra picture, which would open a file if recording were still
    // requested; after a fault it takes a new SetRecord(true).
    for (int n = 0; n <= 5; ++n) Feed(STREAM_LIVE, Pictures()[n]);
    EXPECT_FALSE(channel_->RecordFileOpen());

    // Started again with room to write, then stopped while the drive is full: the close fails.
    channel_->SetRecord(true);
    for (int n = 0; n <= 5; ++n) Feed(STREAM_LIVE, Pictures()[n]);
    ASSERT_TRUE(channel_->RecordFileOpen());
    {
        // The limit covers just the call that stops the recording, so the fault taken below can
        // come only from closing the file.
        const plat::testing::FileSizeLimit full(1024);
        channel_->SetRecord(false);
    }
    ASSERT_TRUE(channel_->TakeRecordFault(&path));
    EXPECT_EQ(path, channel_->RecordFilePath());
}

// The capture time a picture carries, as the coder stamps it; too few bytes hold none.
TEST(PictureTime, ReadsWhatTheCoderStampsAndRefusesShortPictures) {
    // SYSTEMTIME puts the day of the week third, so 3 is the weekday and 16 the day. The weekday
    // is not compared after reading.
    const SYSTEMTIME stamped{2026, 12, 3, 16, 23, 59, 58, 999};
    uint8_t picture[codec::kTimeCodePictureSize];
    codec::WriteTimeCodePicture(picture, stamped);
    SYSTEMTIME read{};
    ASSERT_TRUE(ReadPictureTime(picture, sizeof picture, read));
    EXPECT_EQ(read.wYear, 2026);
    EXPECT_EQ(read.wMonth, 12);
    EXPECT_EQ(read.wDay, 16);
    EXPECT_EQ(read.wHour, 23);
    EXPECT_EQ(read.wMinute, 59);
    EXPECT_EQ(read.wSecond, 58);
    EXPECT_EQ(read.wMilliseconds, 999);
    // Sixteen bytes are the least that hold a time; one fewer is refused.
    EXPECT_TRUE(ReadPictureTime(picture, 16, read));
    EXPECT_FALSE(ReadPictureTime(picture, 15, read));
}

// The arguments are the station slot, the station's channel and the index in the table. Indices 25
// and -1 lie outside it and are refused.
TEST(ChannelTable, ClaimsFindsAndResetsBySlot) {
    CChannelTable table(kW, kH);
    ASSERT_TRUE(table.Created());
    EXPECT_FALSE(table.ClaimChannel(0, 0, 25, kModeLive, nullptr));
    EXPECT_FALSE(table.ClaimChannel(0, 0, -1, kModeLive, nullptr));
    ASSERT_TRUE(table.ClaimChannel(3, 5, 7, kModeLive, nullptr));
    // The weekday field carries the drive letter of the record, here D, and is no part of the
    // record's identity: the same time on drive E still counts as playing, while one millisecond's
    // difference does not.
    SYSTEMTIME record{2021, 7, 'D', 8, 10, 5, 0, 0};
    ASSERT_TRUE(table.ClaimChannel(3, 5, 8, kModePlayback, &record));
    // Index 7 is taken by the live claim above, so another source can't have it.
    EXPECT_FALSE(table.ClaimChannel(4, 1, 7, kModeLive, nullptr));
    EXPECT_EQ(table.FindLive(3, 5), table.GetChannel(7));
    EXPECT_EQ(table.FindLive(3, 4), nullptr);
    SYSTEMTIME sameRecordOtherDrive = record;
    sameRecordOtherDrive.wDayOfWeek = 'E';
    EXPECT_TRUE(table.IsPlaying(3, 5, sameRecordOtherDrive));
    record.wMilliseconds = 1;
    EXPECT_FALSE(table.IsPlaying(3, 5, record));
    // Both the live and the playback channel belong to slot 3, so one call has to free the two of
    // them.
    table.ResetSlot(3);
    EXPECT_EQ(table.GetChannel(7)->Mode(), kModeIdle);
    EXPECT_EQ(table.GetChannel(8)->Mode(), kModeIdle);
    ASSERT_TRUE(table.StartThreads());
    table.StopThreads();
}

}  // namespace
}  // namespace kvl
