// Frame-keep masks, the slot grid, and how one second's packet is written into a record file.
#include <gtest/gtest.h>

#include <vector>

#include "RecorderFixture.h"
#include "rec/FrameRateMasks.h"
#include "rec/FrameSlotGrid.h"
#include "rec/PacketRing.h"
#include "rec/RecordFileWriter.h"

using namespace rec;
using namespace record_test;

namespace {

// Returns the positions of the set bits in ascending order, so a mask compares directly with a
// written list. n may be at most 32, since shifting a uint32_t by 32 or more is undefined; n of 0
// gives an empty list.
std::vector<int> Bits(uint32_t mask, int n) {
    std::vector<int> bits;
    for (int i = 0; i < n; ++i)
        if (mask >> i & 1u) bits.push_back(i);
    return bits;
}

std::vector<int> AllBut(int n, std::vector<int> gaps) {
    std::vector<int> bits;
    for (int i = 0; i < n; ++i)
        if (std::find(gaps.begin(), gaps.end(), i) == gaps.end()) bits.push_back(i);
    return bits;
}

// The kept bits are multiples of standard/rate rounded to the nearest picture, halves upward. For
// 25 and 10 the step is 2.5, so 2.5 becomes 3 and 7.5 becomes 8; for 25 and 24 the twelfth step is
// 12.5 and becomes 13, which leaves 12 as the gap.
TEST(FrameRateMasks, KeepThePicturesNearestAnEvenSpread) {
    struct Row {
        int standard, rate;
        std::vector<int> bits;
    } rows[] = {
        {30, 1, {0}},
        {25, 2, {0, 13}},
        {30, 5, {0, 6, 12, 18, 24}},
        {25, 5, {0, 5, 10, 15, 20}},
        {25, 10, {0, 3, 5, 8, 10, 13, 15, 18, 20, 23}},
        {25, 12, {0, 2, 4, 6, 8, 10, 13, 15, 17, 19, 21, 23}},
        {25, 24, AllBut(25, {12})},
        {30, 25, AllBut(30, {3, 9, 15, 21, 27})},
        {30, 30, AllBut(30, {})},
        {25, 25, AllBut(25, {})},
        {25, 40, AllBut(25, {})},  // above the standard: every picture
        {25, 0, {}},               // only the first picture of each second passes the keep test
    };
    for (const Row& row : rows) {
        // Reads the full 32 bits rather than row.standard of them, so a stray bit at or above the
        // standard fails the row too.
        EXPECT_EQ(Bits(FrameKeepMask(row.standard, row.rate), 32), row.bits) << row.standard << " " << row.rate;
    }
    // An unset or negative rate means no thinning, unlike rate 0 above, whose mask is empty.
    EXPECT_EQ(FrameKeepMask(25, kFrameRateUnset), kKeepEveryPicture);
    EXPECT_EQ(FrameKeepMask(30, -7), kKeepEveryPicture);
    EXPECT_EQ(ClampFrameRate(25, 40), 25);
    EXPECT_EQ(ClampFrameRate(25, -5), 0);
    EXPECT_EQ(ClampFrameRate(30, 30), 30);
    // Rate 0 still records the first picture of each second, so it counts as 1 per second; an
    // unset rate counts as the full standard.
    EXPECT_EQ(RecordedFrameRate(25, 0), 1);
    EXPECT_EQ(RecordedFrameRate(30, kFrameRateUnset), 30);
}

TEST(FrameSlotGrid, RowsBySlotsAndRate) {
    EXPECT_EQ(Bits(0, 0), std::vector<int>{});
    std::vector<int> ten;
    for (int j = 0; j < kSlotsPerSecond; ++j)
        if (GridRow(GridRowFor(10))[static_cast<size_t>(j)]) ten.push_back(j);
    // Slots are rounded down, not to the nearest as in the keep masks: with 64 slots a second the
    // step is 6.4, so 12.8 gives 12 and 25.6 gives 25.
    EXPECT_EQ(ten, (std::vector<int>{0, 6, 12, 19, 25, 32, 38, 44, 51, 57}));
    // One row serves five rates: 5 is the last of row 0 and 6 the first of row 1. Rates below 1
    // use row 0 and rates above 30 the last row.
    struct {
        int rate, row;
    } rows[] = {{1, 0}, {5, 0}, {6, 1}, {7, 1}, {10, 1}, {26, 5}, {30, 5}, {0, 0}, {-1, 0}, {99, 5}};
    for (auto r : rows) EXPECT_EQ(GridRowFor(r.rate), r.row) << r.rate;
}

// Fake coded pictures: a time-code picture padded to 32 bytes (so that the reader tells them
// from the 24-byte time codes), stamped with the given milliseconds of 10:00:05.
class PacketWriteTest : public RecorderTest {
protected:
    // Queues each picture with its audio block right behind it. Just the first picture is passed
    // as the start of the packet, and each audio byte holds the picture's index, so a block can be
    // traced back to its picture.
    void AddPictures(PacketRing& ring, const std::vector<int>& ms, int rate, int audioBytes = 0) {
        for (size_t i = 0; i < ms.size(); ++i) {
            uint8_t coded[32] = {};
            const SYSTEMTIME t = Time(2009, 3, 16, 10, 0, 5, ms[i]);
            codec::WriteTimeCodePicture(coded, t);
            ring.AddFrame(coded, sizeof coded, i == 0, t, KVL_RECORD_NORMAL, rate);
            if (audioBytes > 0) {
                std::vector<uint8_t> audio(static_cast<size_t>(audioBytes), static_cast<uint8_t>(i));
                ring.AddAudio(audio.data(), audio.size());
            }
        }
    }
    // Writes the ring's current packet to a new file and reads it back. The path is asked for
    // while the file is still open, and reading waits until CloseFile has finished the file.
    RecordedFile WriteOne(PacketRing& ring, bool recordAudio, bool first = true) {
        RecordFileWriter writer(*storage_, 0);
        EXPECT_TRUE(writer.OpenFile(Time(2009, 3, 16, 10, 0, 5), KVL_RECORD_NORMAL, 10, recordAudio, 5));
        writer.WritePacket(ring.Current(), first);
        const std::string path = storage_->CurrentRecordPath(0);
        writer.CloseFile(Time(2009, 3, 16, 10, 0, 5, 999));
        return Read(plat::fs::ToNativePath(path).value());
    }
    struct Written {
        int ms;
        bool timeCode;
        bool operator==(const Written&) const = default;
    };
    // Takes the milliseconds from the stamp inside each picture, so a picture moved to a grid slot
    // shows its new time, not its capture time. Audio chunks are skipped and file order is kept.
    static std::vector<Written> Video(const RecordedFile& file) {
        std::vector<Written> out;
        for (auto& c : file.chunks) {
            if (c.video) out.push_back({codec::ReadPictureTime(c.data.data()).wMilliseconds, c.data.size() == 24});
        }
        return out;
    }
};

// Slots are 15.625 ms apart, so slot 6 is 93 ms. In the first case 290 ms lies in slot 18 and goes
// down to 12 (187 ms), while 430 ms goes to 25, leaving 19 (296 ms) for a time code. In the
// second, 20 ms finds slot 0 taken and moves up to 6; 40 ms finds both taken and keeps its time,
// so stamps can run backwards in the file.
TEST_F(PacketWriteTest, FewerPicturesThanTheRateGoOnTheGridAndTimeCodesFillTheRest) {
    struct Case {
        std::vector<int> ms;
        std::vector<Written> expected;
    } cases[] = {
        // Seven pictures at 10 per second: each to the free grid slot at or below its own.
        {{0, 140, 290, 430, 570, 710, 860},
         {{0, false}, {93, false}, {187, false}, {296, true}, {390, false}, {500, false}, {593, true},
          {687, false}, {796, false}, {890, true}}},
        // Crowded early pictures: up to the next free slot, or left where they are.
        {{0, 20, 40},
         {{0, false}, {93, false}, {40, false}, {187, true}, {296, true}, {390, true}, {500, true}, {593, true},
          {687, true}, {796, true}, {890, true}}},
        // A first picture late in the second: nothing is filled before it.
        {{600, 900}, {{593, false}, {687, true}, {796, true}, {890, false}}},
    };
    for (const Case& c : cases) {
        PacketRing ring;
        AddPictures(ring, c.ms, 10);
        const RecordedFile file = WriteOne(ring, false);
        EXPECT_EQ(Video(file), c.expected);
        ASSERT_FALSE(file.chunks.empty());
        EXPECT_EQ(file.chunks[0].flags, 1u);  // only the packet's first picture is marked
        for (size_t i = 1; i < file.chunks.size(); ++i) EXPECT_EQ(file.chunks[i].flags, 0u);
        for (auto& chunk : file.chunks) {
            // Moving a picture or filling a slot changes just the milliseconds; the stamp must
            // stay within the packet's second.
            EXPECT_EQ(ClockOf(codec::ReadPictureTime(chunk.data.data())), Clock(10, 0, 5));
        }
        // The next case opens a file for the same start time, so this case's recording must be
        // gone first.
        std::filesystem::remove_all(base_ + "/driveC/DVR_FILES");
    }
}

// Eleven pictures at 10 per second already fill the rate, so the grid is not applied: stamps stay
// as captured, the surplus picture at 995 ms is kept and no time codes are added.
TEST_F(PacketWriteTest, AsManyPicturesAsTheRateAreWrittenAsCaptured) {
    PacketRing ring;
    std::vector<int> ms = {0, 110, 220, 330, 440, 550, 660, 770, 880, 990, 995};
    AddPictures(ring, ms, 10);
    const RecordedFile file = WriteOne(ring, false);
    std::vector<Written> expected;
    for (int m : ms) expected.push_back({m, false});
    EXPECT_EQ(Video(file), expected);
}

TEST_F(PacketWriteTest, AudioFollowsItsPictureAfterTheTimeCodesTrimmedInTheFirstPacket) {
    for (bool first : {true, false}) {
        PacketRing ring;
        AddPictures(ring, {0, 500}, 5, 3000);
        const RecordedFile file = WriteOne(ring, true, first);
        // 5 per second: slots 0, 12, 25, 38, 51; pictures at 0 and 32 -> 25.
        std::vector<std::pair<bool, size_t>> order;
        for (auto& c : file.chunks) order.push_back({c.video, c.data.size()});
        // The first packet's 3000-byte blocks are cut to 1024 bytes each; later packets keep
        // theirs whole.
        const size_t audio = first ? 1024 : 3000;
        EXPECT_EQ(order, (std::vector<std::pair<bool, size_t>>{
                             {true, 32}, {true, 24}, {false, audio}, {true, 32}, {true, 24}, {true, 24}, {false, audio}}));
        // The trim keeps the newest bytes of the block.
        EXPECT_EQ(file.chunks[2].data.back(), 0);
        std::filesystem::remove_all(base_ + "/driveC/DVR_FILES");
    }
    PacketRing ring;
    AddPictures(ring, {0, 500}, 5, 3000);
    EXPECT_EQ(WriteOne(ring, false).AudioChunks(), 0);  // audio off when the file opened
}

TEST_F(PacketWriteTest, PacketsDropWhatDoesNotFit) {
    PacketRing ring;
    // A chunk takes 8 bytes of header besides its data, so this picture leaves exactly 100 bytes:
    // 93 + 8 is one too many, 92 + 8 fits exactly.
    std::vector<uint8_t> big(kRecordPacketBytes - 8 - 100);
    codec::WriteTimeCodePicture(big.data(), Time(2009, 3, 16, 10, 0, 5));
    EXPECT_TRUE(ring.AddFrame(big.data(), big.size(), true, Time(2009, 3, 16, 10, 0, 5), KVL_RECORD_NORMAL, 25));
    EXPECT_FALSE(ring.AddFrame(big.data(), 93, false, Time(2009, 3, 16, 10, 0, 5), KVL_RECORD_NORMAL, 25));
    EXPECT_TRUE(ring.AddFrame(big.data(), 92, false, Time(2009, 3, 16, 10, 0, 5), KVL_RECORD_NORMAL, 25));
    EXPECT_FALSE(ring.AddAudio(big.data(), 1));
    // The refused picture and audio block must leave no trace in the counts.
    EXPECT_EQ(ring.Current().pictures, 2);
    EXPECT_EQ(ring.Current().used, kRecordPacketBytes);
}

TEST_F(PacketWriteTest, FileEndsAtItsLengthOrItsHourAndSplitsBeforeTheIndexIsFull) {
    RecordFileWriter writer(*storage_, 0);
    ASSERT_TRUE(writer.OpenFile(Time(2009, 3, 16, 10, 57, 30), KVL_RECORD_NORMAL, 25, false, 5));
    // Five minutes from 10:57:30 would reach 11:02:30, so the hour cuts the file at 10:59:59.999.
    // That last millisecond still belongs to the file.
    EXPECT_EQ(ClockOf(writer.FileEnd()), Clock(10, 59, 59));
    EXPECT_EQ(writer.FileEnd().wMilliseconds, 999);
    EXPECT_FALSE(writer.IsFileDue(Time(2009, 3, 16, 10, 59, 59, 999)));
    EXPECT_TRUE(writer.IsFileDue(Time(2009, 3, 16, 11, 0, 0)));
    EXPECT_TRUE(writer.IsFileDue(Time(2009, 3, 16, 10, 57, 29)));  // clock set back before the start
    writer.CloseFile(Time(2009, 3, 16, 10, 58, 0));

    ASSERT_TRUE(writer.OpenFile(Time(2009, 3, 16, 10, 0, 0, 500), KVL_RECORD_NORMAL, 25, false, 5));
    // The start's half second carries over: the end is 10:05:00.500, inclusive, and 501 ms is due.
    EXPECT_EQ(ClockOf(writer.FileEnd()), Clock(10, 5, 0));
    EXPECT_FALSE(writer.IsFileDue(Time(2009, 3, 16, 10, 5, 0, 500)));
    EXPECT_TRUE(writer.IsFileDue(Time(2009, 3, 16, 10, 5, 0, 501)));
    // An AVI chunk header, the id 00dc and the little-endian length 24, followed by a bare
    // time-code picture.
    uint8_t chunk[8 + 24] = {'0', '0', 'd', 'c', 24, 0, 0, 0};
    codec::WriteTimeCodePicture(chunk + 8, Time(2009, 3, 16, 10, 0, 1));
    // Stops where one more second of the maximum chunk count still fits in the index. The file is
    // not yet due there, but is after one further entry. The time asked about, 10:00:02, is well
    // inside the file, so just the entry count can make it due.
    while (writer.File()->EntryCount() < AVI_MAX_INDEX - kMaxChunksPerSecond)
        ASSERT_TRUE(writer.File()->WriteVideoChunk(chunk, false));
    EXPECT_FALSE(writer.IsFileDue(Time(2009, 3, 16, 10, 0, 2)));
    EXPECT_TRUE(writer.File()->WriteVideoChunk(chunk, false));
    EXPECT_TRUE(writer.IsFileDue(Time(2009, 3, 16, 10, 0, 2)));
    const std::string path = plat::fs::ToNativePath(storage_->CurrentRecordPath(0)).value();
    writer.CloseFile(Time(2009, 3, 16, 10, 0, 3));
    AviFile reader;
    EXPECT_TRUE(reader.Open(path, AviFile::kRead, 0, 0, 0, 0, 0, {}));  // the index was written
}

}  // namespace
