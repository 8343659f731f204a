// Recording through real failures: files left open by a killed engine, a clock that steps
// back, writes that fail, drives that vanish or are too small, and space held by other files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <filesystem>

#include "plat/testing/FileSizeLimit.h"
#include "StorageFixture.h"
#include "codec/PictureHeader.h"
#include "rec/DayIndex.h"

using namespace storage_test;
using namespace rec;

namespace {

// One coded picture chunk carrying its capture time, as the pipeline files it.
std::vector<uint8_t> PictureChunk(const SYSTEMTIME& time, uint32_t size = 200) {
    // The chunk is an 8-byte head and a body filled with 0x5A. The body is never smaller than the
    // time code picture, because that is written into it and would otherwise run past the vector.
    std::vector<uint8_t> chunk(8 + std::max<uint32_t>(size, codec::kTimeCodePictureSize), 0x5A);
    std::memcpy(chunk.data(), "00dc", 4);
    // As in any RIFF chunk, the little-endian length counts the body without the 8 bytes of the
    // head.
    const uint32_t length = static_cast<uint32_t>(chunk.size() - 8);
    for (int i = 0; i < 4; ++i) chunk[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(length >> (8 * i));
    codec::WriteTimeCodePicture(chunk.data() + 8, time);
    return chunk;
}

class StorageFailuresTest : public StorageManagerTest {
protected:
    // Writes `seconds` seconds of 5 pictures and an audio block each into the channel's open file.
    void WriteSeconds(AviFile& avi, const SYSTEMTIME& start, int seconds) {
        // Only the first picture of a second is a key picture, and the audio block follows the
        // five pictures. Six seconds thus give 30 pictures, 6 of them key pictures, and 4800 bytes
        // of audio.
        const std::vector<uint8_t> audio(800, 0x80);
        for (int s = 0; s < seconds; ++s) {
            for (int p = 0; p < 5; ++p) {
                SYSTEMTIME time = start;
                // Seconds are added without a carry into the minute, so the start second plus the
                // number of seconds must not exceed 60.
                time.wSecond = static_cast<uint16_t>(start.wSecond + s);
                time.wMilliseconds = static_cast<uint16_t>(p * 200);
                ASSERT_TRUE(avi.WriteVideoChunk(PictureChunk(time).data(), p == 0));
            }
            ASSERT_TRUE(avi.WriteAudioChunk(audio.data(), static_cast<uint32_t>(audio.size())));
        }
    }
    // A copy of the file as it stands while its writer is still at work: what a kill leaves.
    void Snapshot(const std::string& from, const std::string& to, std::optional<uint64_t> cutAt = std::nullopt) {
        // The name given to the copy matters: recovery has to take the day, start time and channel
        // from it, while the content still carries the times of the original.
        fsys::create_directories(fsys::path(to).parent_path());
        fsys::copy_file(from, to, fsys::copy_options::overwrite_existing);
        // Cutting the copy leaves the original whole, so its writer can go on undisturbed.
        if (cutAt) fsys::resize_file(to, *cutAt);
    }
};

// A 300 MB tmpfs over a drive's folder for a test's length, unmounted lazily at its end, where
// the test has the rights to mount one.
struct ScopedTmpfs {
    explicit ScopedTmpfs(std::string folder)
        : at(std::move(folder)), mounted(mount("tmpfs", at.c_str(), "tmpfs", 0, "size=300m") == 0) {}
    ~ScopedTmpfs() {
        // A test may have unmounted the folder already; this call then fails and its result is
        // ignored. The lazy unmount also works while files on it are still open.
        if (mounted) umount2(at.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
    // Must stay declared before mounted: members are initialized in this order, and the mount call
    // reads the path.
    const std::string at;
    const bool mounted;
};

TEST_F(StorageFailuresTest, FilesLeftOpenByAKilledEngineAreFinishedAndIndexedWhenTheirDriveIsEnabled) {
    const std::string dayFolder = Drive('E') + "/DVR_FILES/2026-12-15/";
    const std::string earlier = Drive('E') + "/DVR_FILES/2026-12-10/2026-12-10-23-55-00-02.avi";
    uint64_t cut = 0;
    {
        auto storage = Make();
        Enable(*storage, "E");
        AviFile* avi = storage->OpenRecordFile(0, Time(2026, 12, 15, 9, 10, 0), 2, 25);
        ASSERT_NE(avi, nullptr);
        const std::string open = Native(storage->CurrentRecordPath(0));
        WriteSeconds(*avi, Time(2026, 12, 15, 9, 10, 0), 4);
        // Marks the end of the fourth second. The next chunk is a picture of at least 208 bytes,
        // so a cut 100 bytes further on falls inside it and leaves 20 whole pictures.
        cut = fsys::file_size(open);
        WriteSeconds(*avi, Time(2026, 12, 15, 9, 10, 4), 2);
        Snapshot(open, dayFolder + "2026-12-15-09-20-00-01.avi");           // whole chunks
        Snapshot(open, dayFolder + "2026-12-15-09-30-00-01.avi", cut + 100);  // cut inside a chunk
        Snapshot(open, earlier);                                             // another day and channel
        Snapshot(open, dayFolder + "2026-12-15-09-40-00-01.avi", 200);     // not even a header
        // Closing normally gives the hour one sound, indexed file, which recovery must neither
        // change nor list twice.
        EXPECT_TRUE(storage->CloseRecordFile(0, Time(2026, 12, 15, 9, 10, 5, 800)));
    }
    // Before the restart the copies are what a crash leaves: sizes zero, no index, no trailer.
    AviFile reader;
    EXPECT_FALSE(reader.Open(dayFolder + "2026-12-15-09-20-00-01.avi", AviFile::kRead, 0, 0, 0, 0, 0, {}));

    auto storage = Make();
    // Enabling the drive runs the recovery: no other call stands between this and the index
    // entries checked next.
    Enable(*storage, "E");
    const auto hour9 = HourEntries(0, {2026, 12, 15}, 9);
    ASSERT_EQ(hour9.size(), 3u) << "the closed file and the two repaired ones";
    EXPECT_EQ(hour9[1].startMinute, 20);
    EXPECT_EQ(hour9[1].endHour, 9);
    // The start comes from the file name, 9:20, but the end from the last picture, which was taken
    // at 9:10:05.800. That is why the end lies before the start in this copy.
    EXPECT_EQ(hour9[1].endMinute, 10);
    EXPECT_EQ(hour9[1].endSecond, 5);
    EXPECT_EQ(hour9[2].startMinute, 30);
    EXPECT_EQ(hour9[2].endSecond, 3) << "cut in the fifth second: four whole seconds stay";
    EXPECT_FALSE(fsys::exists(dayFolder + "2026-12-15-09-40-00-01.avi")) << "nothing recorded in it";
    EXPECT_EQ(fsys::file_size(dayFolder + "2026-12-15-09-40-00-01.avi.damaged"), 200u) << "set aside as it was";
    // The name ends in 02, which is channel 1, and the entry goes into the index of the file's own
    // day, not that of the restart.
    ASSERT_EQ(HourEntries(1, {2026, 12, 10}, 23).size(), 1u);

    ASSERT_TRUE(reader.Open(dayFolder + "2026-12-15-09-20-00-01.avi", AviFile::kRead, 0, 0, 0, 0, 0, {}));
    EXPECT_EQ(reader.VideoChunks(), 30u);
    EXPECT_EQ(reader.AudioBytes(), 6u * 800);
    int keys = 0;
    // Bit 0 of the flags marks a key picture. Recovery has to find it from the chunks, as the copy
    // had no index to take it from.
    for (const auto& entry : reader.Entries()) keys += entry.flags & 1;
    EXPECT_EQ(keys, 6) << "the first picture of each second";
    SYSTEMTIME start, end;
    reader.GetTimes(start, end);
    EXPECT_EQ(start.wMinute, 20);
    EXPECT_EQ(end.wSecond, 5);
    EXPECT_EQ(end.wMilliseconds, 800);
    EXPECT_TRUE(reader.Close(end, false));
    ASSERT_TRUE(reader.Open(dayFolder + "2026-12-15-09-30-00-01.avi", AviFile::kRead, 0, 0, 0, 0, 0, {}));
    EXPECT_EQ(reader.VideoChunks(), 20u);
    EXPECT_TRUE(reader.Close(end, false));
    // The file was repaired in place: its header tells its own length.
    const auto bytes = ReadAll(dayFolder + "2026-12-15-09-20-00-01.avi");
    // The RIFF size at byte 4 leaves out the 8 bytes of the file head, so it is 8 less than the
    // file length.
    EXPECT_EQ(U32(bytes, 4) + 8, bytes.size());

    // Enabling again finds nothing new to index.
    const int off = 0;
    storage->EnableDrives("E", &off, 1);
    // Returns the number of files newly put into the index. The repaired ones are listed by now,
    // so a second run adds none and the hour keeps its three entries.
    EXPECT_EQ(storage->RecoverDrive('E'), 0);
    EXPECT_EQ(HourEntries(0, {2026, 12, 15}, 9).size(), 3u);
}

// A leftover without an index entry would be invisible to recycling, so enabling the drive has to
// index it first.
TEST_F(StorageFailuresTest, CrashLeftoversOfAnOldDayAreRecycled) {
    const std::string leftover = Drive('F') + "/DVR_FILES/2026-12-01/2026-12-01-08-00-00-01.avi";
    plat::fs::SetDriveCapacity('F', 330 * kMB);
    {
        auto storage = Make();
        Enable(*storage, "F");
        AviFile* avi = storage->OpenRecordFile(0, Time(2026, 12, 15, 8, 0, 0), 1, 25);
        ASSERT_NE(avi, nullptr);
        // 100 pictures of 500000 bytes, ten for each second. They carry the time of the old day
        // although the file was opened for a later one, so that the copy's pictures agree with its
        // name.
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(avi->WriteVideoChunk(PictureChunk(Time(2026, 12, 1, 8, 0, i / 10), 500000).data(), true));
        Snapshot(Native(storage->CurrentRecordPath(0)), leftover);  // 50 MB the kill left behind
        storage->CloseRecordFile(0, Time(2026, 12, 15, 8, 0, 2));
    }
    // Removes the normally closed recording and the whole index, which leaves the copy as the one
    // recording on the drive and known to no index.
    fsys::remove_all(Drive('F') + "/DVR_FILES/2026-12-15");
    fsys::remove_all(base_ + "/INDEX");
    fsys::create_directories(base_ + "/INDEX");
    Fill('F', "filler", 50 * kMB);  // 230 MB free: low
    auto storage = Make();
    Enable(*storage, "F");
    storage->SetClearDisk(true, true);
    // 230 MB are free and 256 MB are to be kept. Deleting the leftover of about 50 MB lifts the
    // drive above that, so one recycling is enough.
    storage->DiskCheckOnce();
    EXPECT_FALSE(fsys::exists(leftover));
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskRecycled).size(), 1u);
}

TEST_F(StorageFailuresTest, RecyclingSaysWhatItDeletedAndTakesTheDamagedIndexCopiesOfTheDay) {
    auto storage = Make();
    Enable(*storage, "F");
    std::vector<std::string> oldDay;
    // One recording on each of two channels, so that the report has to add up the channels of the
    // day.
    for (int channel : {0, 1}) oldDay.push_back(Native(Record(*storage, channel, Time(2026, 12, 14, 9, 0, 0))));
    const std::string kept = Native(Record(*storage, 0, Time(2026, 12, 15, 9, 0, 0)));
    for (const auto& file : oldDay) fsys::resize_file(file, 100 * kMB);
    Fill('F', "foreign", 600 * kMB);  // 200 MB free: low, and the old day's 200 MB lift it
    const std::string index = base_ + "/INDEX/";
    // The first two belong to the recycled day, one of them with a number added to its suffix. The
    // third is of an earlier day and goes as well, since its recordings can only be older than
    // those just deleted.
    const std::vector<std::string> goWithTheDay = {"2026-12-14-01.idx.damaged", "2026-12-14-02.idx.damaged-2",
                                                   "2026-12-10-03.idx.damaged"};  // a day recycled before
    // These stay for three different reasons: a day that still has recordings, a suffix that is
    // not a number, and a name without a day.
    const std::vector<std::string> stay = {"2026-12-15-01.idx.damaged", "2026-12-14-01.idx.damaged-x",
                                           "notes.damaged"};
    for (const auto& name : goWithTheDay) WriteAll(index + name, {1, 2, 3});
    for (const auto& name : stay) WriteAll(index + name, {1, 2, 3});
    storage->SetClearDisk(true, true);
    storage->DiskCheckOnce();
    for (const auto& file : oldDay) EXPECT_FALSE(fsys::exists(file)) << file;
    EXPECT_TRUE(fsys::exists(kept));
    for (const auto& name : goWithTheDay) EXPECT_FALSE(fsys::exists(index + name)) << name;
    for (const auto& name : stay) EXPECT_TRUE(fsys::exists(index + name)) << name;
    const auto recycled = EventsOf(StorageManager::kEventDiskRecycled);
    // Both recordings of the day share one report. The day is packed as year * 10000 + month * 100
    // + day, and the free space is the value after the deletion: 200 MB plus the 200 MB of the two
    // files.
    ASSERT_EQ(recycled.size(), 1u);
    EXPECT_EQ(recycled[0].recordings, 2);
    EXPECT_EQ(recycled[0].day, 20261214);
    EXPECT_GT(recycled[0].freeMB, 256);
}

TEST_F(StorageFailuresTest, AClockSteppedBackNeverReplacesARecordFile) {
    auto storage = Make();
    Enable(*storage, "E");
    const SYSTEMTIME twoOClock = Time(2026, 10, 25, 2, 0, 0);
    AviFile* avi = storage->OpenRecordFile(0, twoOClock, 1, 25);
    ASSERT_NE(avi, nullptr);
    WriteSeconds(*avi, twoOClock, 3);
    ASSERT_TRUE(storage->CloseRecordFile(0, Time(2026, 10, 25, 2, 59, 59)));
    const std::string first = Drive('E') + "/DVR_FILES/2026-10-25/2026-10-25-02-00-00-01.avi";
    // Kept to compare byte by byte later, since opening an existing file for writing could empty
    // it without a change of name.
    const auto before = ReadAll(first);

    // The repeated hour starts again at 02:00:00; then two files start in one second.
    ASSERT_NE(storage->OpenRecordFile(0, twoOClock, 1, 25), nullptr);
    EXPECT_EQ(storage->CurrentRecordPath(0), "E:\\DVR_FILES\\2026-10-25\\2026-10-25-02-00-01-01.avi");
    ASSERT_TRUE(storage->CloseRecordFile(0, Time(2026, 10, 25, 2, 0, 0)));
    ASSERT_NE(storage->OpenRecordFile(0, twoOClock, 1, 25), nullptr);
    EXPECT_EQ(storage->CurrentRecordPath(0), "E:\\DVR_FILES\\2026-10-25\\2026-10-25-02-00-02-01.avi");
    ASSERT_TRUE(storage->CloseRecordFile(0, Time(2026, 10, 25, 2, 0, 0)));
    EXPECT_EQ(ReadAll(first), before);
    // At the end of the hour the free name is an earlier second: a file never leaves its hour.
    for (const char* expected : {"2026-10-25-02-59-59-01", "2026-10-25-02-59-58-01"}) {
        ASSERT_NE(storage->OpenRecordFile(0, Time(2026, 10, 25, 2, 59, 59), 1, 25), nullptr);
        EXPECT_EQ(storage->CurrentRecordPath(0), std::string("E:\\DVR_FILES\\2026-10-25\\") + expected + ".avi");
        ASSERT_TRUE(storage->CloseRecordFile(0, Time(2026, 10, 25, 2, 59, 59)));
    }

    const auto entries = HourEntries(0, {2026, 10, 25}, 2);
    ASSERT_EQ(entries.size(), 5u);
    std::set<int> seconds;
    // Turns each start into seconds past the hour, for example 59 * 60 + 59 = 3599. Five different
    // values for five entries show that no two entries point to the same file.
    for (const auto& entry : entries) seconds.insert(entry.startMinute * 60 + entry.startSecond);
    EXPECT_EQ(seconds, (std::set<int>{0, 1, 2, 3598, 3599})) << "each entry names its own file";
}

TEST_F(StorageFailuresTest, AFailedWriteMovesEveryChannelToTheNextDriveAtOnceAndIsReportedOnce) {
    // Built here with a callback of its own that keeps just the first two 32-bit words of the
    // payload. For a fault these are the reason and a detail such as the drive letter; the field
    // named freeMB then holds that detail, not a size.
    auto storage = std::make_unique<StorageManager>(StorageSettings{},
                                                    [this](int code, const void* payload, int) {
                                                        int32_t words[2];
                                                        // Copied with memcpy because the payload arrives as
                                                        // an untyped pointer.
                                                        std::memcpy(words, payload, sizeof words);
                                                        events_.push_back({code, words[0], words[1]});
                                                    });
    Enable(*storage, "EF");
    constexpr int kChannels = 2;
    AviFile* avis[kChannels] = {};
    for (int ch = 0; ch < kChannels; ++ch) {
        avis[ch] = storage->OpenRecordFile(ch, Time(2026, 12, 15, 9, 0, 0), 1, 25);
        ASSERT_NE(avis[ch], nullptr);
        EXPECT_EQ(storage->CurrentRecordPath(ch).substr(0, 2), "E:");
    }

    {
        // Writes past 64 KB fail, as on a drive that went bad: both channels' files break.
        const plat::testing::FileSizeLimit full(64 * 1024);
        ASSERT_TRUE(full.Set());
        for (AviFile* avi : avis) {
            bool failed = false;
            // 1000 chunks of at least 208 bytes are more than three times the limit, so the loop
            // ends by a failed write and not by its count.
            for (int i = 0; i < 1000 && !failed; ++i)
                failed = !avi->WriteVideoChunk(PictureChunk(Time(2026, 12, 15, 9, 0, 0)).data(), true);
            ASSERT_TRUE(failed);
            EXPECT_TRUE(avi->WriteFailed());
        }
    }

    // Both closes report failure, but the second channel broke on the same drive and adds no
    // report of its own.
    for (int ch = 0; ch < kChannels; ++ch) EXPECT_FALSE(storage->CloseRecordFile(ch, Time(2026, 12, 15, 9, 0, 5)));
    ASSERT_EQ(EventsOf(StorageManager::kEventDiskFault).size(), 1u) << "one drive failed, so one report";
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskFault)[0].first, StorageManager::kFaultWriteFailed);
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskFault)[0].freeMB, 'E');
    for (int ch = 0; ch < kChannels; ++ch) {
        EXPECT_FALSE(storage->IsChannelDriveUsable(ch));
        ASSERT_NE(storage->OpenRecordFile(ch, Time(2026, 12, 15, 9, 0, 6), 1, 25), nullptr);
        EXPECT_EQ(storage->CurrentRecordPath(ch).substr(0, 2), "F:");
        EXPECT_TRUE(storage->CloseRecordFile(ch, Time(2026, 12, 15, 9, 0, 7)));
        // One entry is the broken file on E, whose pictures up to the failure are still worth
        // finding, the other the new file on F.
        EXPECT_EQ(HourEntries(ch, {2026, 12, 15}, 9).size(), 2u) << "the broken file stays indexed";
    }
}

TEST_F(StorageFailuresTest, ADriveWithoutRoomForOneFileIsReportedOnceWithItsReasonAndSoIsTheResume) {
    plat::fs::SetDriveCapacity('E', 64 * kMB);
    auto storage = Make();
    Enable(*storage, "E");
    // The capture runs until both channels record again, so the text compared at the end also
    // shows that nothing was said in between.
    testing::internal::CaptureStderr();
    // The attempts alternate between channels 0, 1 and 0. The report belongs to the state of the
    // drives, not to a channel, so three failures give one.
    for (int second = 0; second < 3; ++second) {
        EXPECT_EQ(storage->OpenRecordFile(second % 2, Time(2026, 12, 15, 9, 0, second), 1, 25), nullptr);
    }
    ASSERT_EQ(EventsOf(StorageManager::kEventDiskFault).size(), 1u);
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskFault)[0].first, StorageManager::kFaultNoUsableDrive);
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskFault)[0].where, "drive E: 64 MB free, a drive needs more than 128 MB");
    plat::fs::SetDriveCapacity('E', 1000 * kMB);
    // Has the free space read again, so that the larger capacity counts for the next open.
    storage->RefreshFreeSpace();
    ASSERT_NE(storage->OpenRecordFile(0, Time(2026, 12, 15, 9, 0, 4), 1, 25), nullptr);
    ASSERT_NE(storage->OpenRecordFile(1, Time(2026, 12, 15, 9, 0, 4), 1, 25), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    // The resume is said once, by the first channel that records again.
    const auto faults = EventsOf(StorageManager::kEventDiskFault);
    // The count includes the first report, so the resume added exactly one although two channels
    // started again.
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[1].first, StorageManager::kFaultRecordingResumed);
    EXPECT_EQ(faults[1].freeMB, 'E');
    EXPECT_EQ(said,
              "storage: no drive can take recordings (drive E: 64 MB free, a drive needs more than 128 MB); recording "
              "stops until one can\n"
              "storage: drive E takes recordings again: recording goes on\n");
}

TEST_F(StorageFailuresTest, ARecordingThatMovesOffAFullDriveIsReportedOnceWithBothDrives) {
    auto storage = Make();
    Enable(*storage, "EF");
    ASSERT_NE(storage->OpenRecordFile(0, Time(2026, 12, 15, 9, 0, 0), 1, 25), nullptr);
    ASSERT_NE(storage->OpenRecordFile(1, Time(2026, 12, 15, 9, 0, 0), 1, 25), nullptr);
    EXPECT_EQ(storage->CurrentRecordPath(0).substr(0, 2), "E:");
    // Another program fills drive E to its last 100 MB.
    Fill('E', "other/backup.bin", 100 * kMB);
    storage->RefreshFreeSpace();
    testing::internal::CaptureStderr();
    // Channel 1 makes the same move as channel 0, and the checks after the loop expect a single
    // report for both.
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_FALSE(storage->IsChannelDriveUsable(channel));
        storage->CloseRecordFile(channel, Time(2026, 12, 15, 9, 0, 1));
        ASSERT_NE(storage->OpenRecordFile(channel, Time(2026, 12, 15, 9, 0, 2), 1, 25), nullptr);
        EXPECT_EQ(storage->CurrentRecordPath(channel).substr(0, 2), "F:");
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const auto faults = EventsOf(StorageManager::kEventDiskFault);
    ASSERT_EQ(faults.size(), 1u) << said;
    EXPECT_EQ(faults[0].first, StorageManager::kFaultDriveFull);
    // Two drive letters packed into one number: the drive left in the low byte, the drive moved to
    // in the next.
    EXPECT_EQ(faults[0].freeMB, 'E' | 'F' << 8);
    EXPECT_EQ(said, "storage: drive E: 99 MB free, a drive needs more than 128 MB; recording moves to drive F\n");
}

TEST_F(StorageFailuresTest, AnUnmountedDriveIsNotWrittenIntoItsEmptyFolder) {
    const std::string mountPoint = Drive('E');
    // The mount has to exist before the manager enables E, so that the later unmount is a change
    // it can notice. Declared first, it also outlives the manager and its open files.
    const ScopedTmpfs tmpfs(mountPoint);
    if (!tmpfs.mounted) GTEST_SKIP() << "mounting a file system needs more rights than this test has";
    auto storage = Make();
    Enable(*storage, "EF");
    ASSERT_NE(storage->OpenRecordFile(0, Time(2026, 12, 15, 9, 0, 0), 1, 25), nullptr);
    EXPECT_EQ(storage->CurrentRecordPath(0).substr(0, 2), "E:");
    EXPECT_TRUE(storage->IsChannelDriveUsable(0));

    // Lazy, because the recording still open on the file system would make a plain unmount fail as
    // busy.
    ASSERT_EQ(umount2(mountPoint.c_str(), MNT_DETACH), 0);  // as when the disk goes away
    EXPECT_FALSE(storage->IsChannelDriveUsable(0));           // the open file closes at its next second
    // The free space shown is drive F's alone, not also that of the disk under E's bare folder.
    storage->DiskCheckOnce();
    plat::fs::DriveSpace f;
    ASSERT_TRUE(plat::fs::GetDriveSpace('F', f));
    const int fFreeMB = static_cast<int>(f.freeBytes / kMB);
    // Usable space is what lies above the threshold, and 0 instead of a negative number when the
    // drive is below it.
    EXPECT_EQ(storage->GetUsableFreeMB(), std::max(0, fFreeMB - storage->LowSpaceThresholdMB()));
    // The result is left unchecked: the open file lives on the detached file system, and what
    // counts is where the next one goes.
    storage->CloseRecordFile(0, Time(2026, 12, 15, 9, 0, 1));
    ASSERT_NE(storage->OpenRecordFile(0, Time(2026, 12, 15, 9, 0, 2), 1, 25), nullptr);
    EXPECT_EQ(storage->CurrentRecordPath(0).substr(0, 2), "F:");
    EXPECT_TRUE(storage->CloseRecordFile(0, Time(2026, 12, 15, 9, 0, 3)));
    EXPECT_FALSE(fsys::exists(mountPoint + "/DVR_FILES/2026-12-15")) << "nothing in the bare mount point";
    const auto faults = EventsOf(StorageManager::kEventDiskFault);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].first, StorageManager::kFaultDriveVanished);
    EXPECT_EQ(faults[0].freeMB, 'E');
}

// Recycling must weigh what it can gain before it deletes anything: if all recordings together
// cannot reach the threshold, deleting them would lose the archive for nothing.
TEST_F(StorageFailuresTest, SpaceHeldByOtherFilesDoesNotWipeTheArchive) {
    auto storage = Make();
    Enable(*storage, "F");
    std::vector<std::string> files;
    for (int day = 13; day <= 16; ++day) {
        files.push_back(Native(Record(*storage, 0, Time(2026, 12, day, 9, 0, 0))));
        fsys::resize_file(files.back(), 5 * kMB);
    }
    Fill('F', "foreign", 830 * kMB);  // 150 MB free: 106 MB missing, 20 MB of recordings
    storage->SetClearDisk(true, true);
    // Several passes show both that no later pass starts deleting and that the same finding is
    // reported once.
    for (int pass = 0; pass < 5; ++pass) storage->DiskCheckOnce();
    for (const auto& file : files) EXPECT_TRUE(fsys::exists(file)) << file;
    EXPECT_TRUE(EventsOf(StorageManager::kEventDiskRecycled).empty());
    const auto faults = EventsOf(StorageManager::kEventDiskFault);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].first, StorageManager::kFaultRecycleCannotHelp);
    EXPECT_EQ(faults[0].freeMB, 150);
    EXPECT_EQ(faults[0].where, "the recordings that may go would not lift it above the 256 MB kept for 1 drive; other "
                               "files or this hour's recordings take the rest; recording goes on on drive F");

    // In a later hour, with recordings that can free the space, only the oldest go, as far as
    // needed.
    for (const auto& file : files) fsys::resize_file(file, 60 * kMB);
    Fill('F', "foreign", 610 * kMB);  // 150 MB free again
    storage->DiskCheckOnce();
    EXPECT_TRUE(fsys::exists(files[0])) << "not looked at again within the hour";
    // A full hour lets recycling look at the drive again. The first deletion gives 210 MB, still
    // too little, the second 270 MB, which is enough, so the two newer files stay.
    clock_.AdvanceMs(3600 * 1000);
    storage->DiskCheckOnce();
    storage->DiskCheckOnce();
    EXPECT_FALSE(fsys::exists(files[0]));
    EXPECT_FALSE(fsys::exists(files[1]));
    EXPECT_TRUE(fsys::exists(files[2]));
    EXPECT_TRUE(fsys::exists(files[3]));
}

TEST_F(StorageFailuresTest, AnEmptyDriveTooSmallToRecordIsReportedAsTooSmall) {
    // Two limits are at work: a drive takes files above 128 MB free, and recycling aims at 256 MB
    // for one drive. 100 MB misses both, so recording stops; 200 MB misses the second alone, so
    // recording goes on.
    const struct {
        uint64_t capacityMB;
        const char* said;
    } cases[] = {
        {100, "storage: recycling cannot free enough space (100 MB free): drive E holds 100 MB in all, a drive "
              "needs more than 128 MB free; no drive takes recordings: recording stops\n"},
        // It takes files, but recycling could never bring it above what it keeps free.
        {200, "storage: recycling cannot free enough space (200 MB free): the enabled drives hold 200 MB in all, no "
              "more than the 256 MB kept free for 1 drive; recording goes on on drive E\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacityMB);
        // The events gather in the fixture across the cases, so without this the second case would
        // count the report of the first.
        events_.clear();
        plat::fs::SetDriveCapacity('E', c.capacityMB * kMB);
        auto storage = Make();
        Enable(*storage, "E");
        storage->SetClearDisk(true, true);
        testing::internal::CaptureStderr();
        for (int pass = 0; pass < 3; ++pass) storage->DiskCheckOnce();
        const std::string said = testing::internal::GetCapturedStderr();
        const auto faults = EventsOf(StorageManager::kEventDiskFault);
        ASSERT_EQ(faults.size(), 1u) << said;
        EXPECT_EQ(faults[0].first, StorageManager::kFaultRecycleCannotHelp);
        EXPECT_EQ(said, c.said);
    }
}

// Other files hold most of the drive, so the threshold is out of reach; each day's recording
// would leave the drive too full to take the next one, and deleting the day before gives it room.
TEST_F(StorageFailuresTest, ADriveMostlyHeldByOtherFilesKeepsRecordingByRecyclingOldDays) {
    auto storage = Make();
    Enable(*storage, "F");
    storage->SetClearDisk(true, true);
    Fill('F', "foreign", 800 * kMB);
    std::vector<std::string> files;
    for (int day = 1; day <= 6; ++day) {
        // Clock and recording time move together, as recycling tells old hours from the current
        // one by the clock.
        clock_.Set(Time(2026, 12, day, 9, 0, 0));
        AviFile* avi = storage->OpenRecordFile(0, Time(2026, 12, day, 9, 0, 0), KvlNormal, 25);
        ASSERT_NE(avi, nullptr) << "day " << day << " records nothing";
        files.push_back(Native(storage->CurrentRecordPath(0)));
        ASSERT_TRUE(storage->CloseRecordFile(0, Time(2026, 12, day, 9, 59, 59)));
        // The first day leaves 140 MB free, which still takes files. From the second day on 80 MB
        // are left until the day before is deleted, which brings back 140 MB.
        fsys::resize_file(files.back(), 60 * kMB);  // 80 MB free: the drive takes no more files
        // Moves on to the next hour, so that the recording just made is no longer protected as the
        // current hour. It has to survive because the drive takes files again, not because of its
        // hour.
        clock_.Set(Time(2026, 12, day, 10, 0, 0));
        for (int pass = 0; pass < 3; ++pass) storage->DiskCheckOnce();
        EXPECT_TRUE(storage->IsChannelDriveUsable(0)) << "day " << day;
    }
    for (size_t i = 0; i + 1 < files.size(); ++i) EXPECT_FALSE(fsys::exists(files[i])) << files[i];
    EXPECT_TRUE(fsys::exists(files.back()));
    EXPECT_TRUE(fsys::exists(Drive('F') + "/foreign"));
    // Six days were recorded and the newest stays, which leaves five to recycle.
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskRecycled).size(), 5u);
    // Each day, once the day before is gone, nothing more can help: said once, not every pass.
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskFault).size(), 6u);
}

TEST_F(StorageFailuresTest, RecyclingFreesTheDriveThatNeedsIt) {
    // E is full of its own recordings; F has room but not enough for the threshold.
    auto storage = Make();
    // E is enabled alone first, so that the recording has to land there. F joins afterwards.
    Enable(*storage, "E");
    const std::string onE = Native(Record(*storage, 0, Time(2026, 12, 15, 9, 0, 0)));
    Enable(*storage, "F");
    fsys::resize_file(onE, 150 * kMB);  // E: 50 MB free
    // Lies in the day folder that recycling clears, so a deletion of the whole folder would take
    // it too.
    const std::string notes = Drive('E') + "/DVR_FILES/2026-12-15/notes.txt";
    WriteAll(notes, {1, 2, 3});
    Fill('F', "foreign", 900 * kMB);  // F: 100 MB free; 150 in all, 385 needed
    storage->SetClearDisk(true, true);
    // Even without the recording E and F have about 300 MB free together, less than the 385 MB
    // needed. The deletion is still right, because it brings E from 50 MB back above the 128 MB
    // that a drive needs to take files.
    storage->DiskCheckOnce();
    EXPECT_FALSE(fsys::exists(onE));
    EXPECT_TRUE(fsys::exists(notes)) << "not a recording";
    storage->DiskCheckOnce();
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskFault).size(), 1u);
    EXPECT_GT(storage->Drives()[1].freeMB, StorageManager::kUsableDriveMB);
}

TEST_F(StorageFailuresTest, AnIndexEntryThatCannotBeWrittenIsReportedOnceUntilOneIsWrittenAgain) {
    auto storage = Make();
    Enable(*storage, "E");
    // With a plain file in place of the folder, no index file can be created below it, whatever
    // rights the test runs with.
    const auto breakIndexFolder = [&] {
        fsys::remove_all(base_ + "/INDEX");
        WriteAll(base_ + "/INDEX", {0});  // a file where the folder was
    };
    const auto closeUnindexed = [&](int minute) {
        ASSERT_NE(storage->OpenRecordFile(1, Time(2026, 12, 16, 9, minute, 0), KvlNormal, 25), nullptr);
        // The recording itself is written, but without an entry no hour would list it, so the
        // close has to say so.
        EXPECT_FALSE(storage->CloseRecordFile(1, Time(2026, 12, 16, 9, minute, 30))) << "not indexed, not a success";
    };
    breakIndexFolder();
    for (int minute : {0, 1}) closeUnindexed(minute);
    ASSERT_EQ(EventsOf(StorageManager::kEventDiskFault).size(), 1u) << "once, however many files";
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskFault)[0].first, StorageManager::kFaultIndexWriteFailed);
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskFault)[0].freeMB, 2) << "the camera, from 1";

    fsys::remove(base_ + "/INDEX");
    fsys::create_directories(base_ + "/INDEX");
    // Writes an entry successfully, which ends the reported failure. The next one then counts as
    // new.
    Record(*storage, 1, Time(2026, 12, 16, 9, 2, 0));
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskFault).size(), 1u);
    breakIndexFolder();
    closeUnindexed(3);
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskFault).size(), 2u) << "a new failure after an entry was written";
}

TEST_F(StorageFailuresTest, RecordingsARepairIndexesAfterRecyclingGaveUpAreRecycled) {
    auto storage = Make();
    Enable(*storage, "E");
    AviFile* avi = storage->OpenRecordFile(0, Time(2026, 12, 15, 8, 0, 0), 1, 25);
    ASSERT_NE(avi, nullptr);
    const std::string old = Native(storage->CurrentRecordPath(0));
    // 160 pictures of 500000 bytes make 80 million bytes, which leaves the drive below the 128 MB
    // it needs to take files. Ten pictures share a second, so the last falls in second 15, just
    // before the close.
    for (int i = 0; i < 160; ++i) ASSERT_TRUE(avi->WriteVideoChunk(PictureChunk(Time(2026, 12, 15, 8, 0, i / 10), 500000).data(), true));
    storage->CloseRecordFile(0, Time(2026, 12, 15, 8, 0, 16));
    // As if copied in from elsewhere: a recording no index lists yet, and E too full to take files.
    fsys::remove_all(base_ + "/INDEX");
    fsys::create_directories(base_ + "/INDEX");
    storage->SetClearDisk(true, true);
    // Finds no recordings to delete and reports that recycling cannot help, which normally keeps
    // it from looking again for an hour.
    storage->DiskCheckOnce();
    ASSERT_TRUE(fsys::exists(old)) << "nothing indexed, nothing to recycle yet";
    ASSERT_EQ(EventsOf(StorageManager::kEventDiskFault).size(), 1u);

    // Returns 1 for the one file it indexed. That has to lift the pause as well, since the clock
    // is not moved before the next check.
    EXPECT_EQ(storage->RecoverDrive('E'), 1);
    storage->DiskCheckOnce();
    EXPECT_FALSE(fsys::exists(old)) << "indexed now: recycling looks again within the hour";
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskRecycled).size(), 1u);
    EXPECT_GT(storage->Drives()[0].freeMB, StorageManager::kUsableDriveMB);
}

TEST_F(StorageFailuresTest, TheCurrentHourIsNeverRecycled) {
    // Puts the clock into the middle of hour 10, which makes the third file below part of the hour
    // being recorded.
    clock_.Set(Time(2026, 12, 16, 10, 30, 0));
    auto storage = Make();
    Enable(*storage, "F");
    std::vector<std::string> files;
    for (int hour = 8; hour <= 10; ++hour) {
        files.push_back(Native(Record(*storage, 0, Time(2026, 12, 16, hour, 0, 0))));
        fsys::resize_file(files.back(), 100 * kMB);
    }
    Fill('F', "filler", 600 * kMB);  // 100 MB free
    storage->SetClearDisk(true, true);
    // 100 MB are free. Deleting hour 8 gives 200 MB and hour 9 then 300 MB, above the 256 MB to be
    // kept.
    storage->DiskCheckOnce();
    storage->DiskCheckOnce();
    EXPECT_FALSE(fsys::exists(files[0]));
    EXPECT_FALSE(fsys::exists(files[1]));
    EXPECT_TRUE(fsys::exists(files[2])) << "the hour being recorded";
}

// A file deleted in the second before it closes gets no index entry and its close is no
// success; recording goes on at once on the same drive, in its day folder made again. The
// report holds until a file there closes whole.
TEST_F(StorageFailuresTest, AFileDeletedBeforeItClosesIsNotIndexedAndReportedUntilAFileClosesWhole) {
    auto storage = Make();
    Enable(*storage, "E");
    const rec::RecordDay day{2026, 12, 16};
    // Linux lets an open file be deleted, and writes to it go on without an error. The loss shows
    // only when the path is looked up, which is why the manager is asked before the close.
    const auto recordDeleted = [&](int minute, bool wholeFolder) {
        ASSERT_NE(storage->OpenRecordFile(0, Time(2026, 12, 16, 9, minute, 0), KvlNormal, 25), nullptr);
        const std::string file = Native(storage->CurrentRecordPath(0));
        if (wholeFolder) {
            fsys::remove_all(fsys::path(file).parent_path());
        } else {
            fsys::remove(file);
        }
        EXPECT_FALSE(storage->IsChannelFileInPlace(0));
        EXPECT_FALSE(storage->CloseRecordFile(0, Time(2026, 12, 16, 9, minute, 30))) << "nothing of it is kept";
    };
    testing::internal::CaptureStderr();
    // The two ways to lose a file, with its folder and alone, give one report together, as no file
    // closed whole in between.
    recordDeleted(0, true);
    recordDeleted(1, false);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(HourEntries(0, day, 9).empty()) << "no entry for a file that does not exist";
    auto faults = EventsOf(StorageManager::kEventDiskFault);
    ASSERT_EQ(faults.size(), 1u) << said;
    EXPECT_EQ(faults[0].first, StorageManager::kFaultFileDeleted);
    EXPECT_EQ(faults[0].freeMB, 'E');
    // The error is that of a path that no longer exists, not that of a failed write.
    EXPECT_EQ(faults[0].error, ENOENT);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    // Closes whole, which ends the reported state, so the deletion after it is reported anew.
    const std::string kept = Native(Record(*storage, 0, Time(2026, 12, 16, 9, 2, 0)));
    EXPECT_TRUE(fsys::exists(kept)) << "the folder was made again";
    ASSERT_EQ(HourEntries(0, day, 9).size(), 1u);
    EXPECT_EQ(HourEntries(0, day, 9)[0].startMinute, 2);
    recordDeleted(3, false);
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskFault).size(), 2u) << "a new deletion after a whole file";
    EXPECT_TRUE(storage->IsDriveEnabled('E'));
    // A failed write rests a drive for a while, but a deleted file says nothing against the drive,
    // so the channel may open its next file there.
    EXPECT_TRUE(storage->IsChannelDriveUsable(0)) << "the drive itself takes files";
}

// Drive E is full of its own recordings while the other enabled drive takes no files: E's
// oldest day must go, as the other drive's free space is no room for recordings.
class RecyclingBesideAnUnusableDriveTest : public StorageFailuresTest {
protected:
    // A recording of an older day on E, and E left with 50 MB free.
    std::string FillEWithAnOldDay(StorageManager& storage) {
        const std::string old = Native(Record(storage, 0, Time(2026, 12, 14, 9, 0, 0)));
        fsys::resize_file(old, 150 * kMB);
        // Makes the manager see that E has only 50 MB left, so that the next recording avoids it.
        storage.RefreshFreeSpace();
        return old;
    }
    void ExpectEIsRecycled(StorageManager& storage, const std::string& old) {
        storage.SetClearDisk(true, true);
        storage.DiskCheckOnce();
        EXPECT_FALSE(fsys::exists(old));
        ASSERT_EQ(EventsOf(StorageManager::kEventDiskRecycled).size(), 1u);
        EXPECT_EQ(EventsOf(StorageManager::kEventDiskRecycled)[0].day, 20261214);
        // Counted are the drives that can serve recordings, not those enabled. The space to keep
        // free depends on this number, and the unusable drive must add neither space nor demand.
        EXPECT_EQ(storage.CountedDriveCount(), 1);
        // Channel 2 has not recorded before in these tests, so its drive is chosen afresh and not
        // carried over from an earlier file.
        ASSERT_NE(storage.OpenRecordFile(2, Time(2026, 12, 16, 12, 0, 5), KvlNormal, 25), nullptr);
        EXPECT_EQ(storage.CurrentRecordPath(2).substr(0, 2), "E:") << "recording goes on on E";
        EXPECT_TRUE(storage.CloseRecordFile(2, Time(2026, 12, 16, 12, 0, 6)));
    }
};

TEST_F(RecyclingBesideAnUnusableDriveTest, ADriveRestingAfterAFailedWriteIsNoRoomForRecordings) {
    auto storage = Make();
    Enable(*storage, "EF");
    const std::string old = FillEWithAnOldDay(*storage);
    // E has too little space left, so this recording goes to F, the drive that is to fail.
    AviFile* avi = storage->OpenRecordFile(1, Time(2026, 12, 16, 12, 0, 0), KvlNormal, 25);
    ASSERT_NE(avi, nullptr);
    ASSERT_EQ(storage->CurrentRecordPath(1).substr(0, 2), "F:");
    {
        // The limit ends with the block, so F fails for this one file and is then kept out by its
        // rest, not by a lasting fault.
        const plat::testing::FileSizeLimit broken(64 * 1024);
        ASSERT_TRUE(broken.Set());
        bool failed = false;
        for (int i = 0; i < 1000 && !failed; ++i)
            failed = !avi->WriteVideoChunk(PictureChunk(Time(2026, 12, 16, 12, 0, 0)).data(), true);
        ASSERT_TRUE(failed);
    }
    EXPECT_FALSE(storage->CloseRecordFile(1, Time(2026, 12, 16, 12, 0, 1)));  // F rests a minute
    ExpectEIsRecycled(*storage, old);
}

TEST_F(RecyclingBesideAnUnusableDriveTest, AVanishedDriveIsNoRoomForRecordings) {
    const std::string mountPoint = Drive('C');
    const ScopedTmpfs tmpfs(mountPoint);
    if (!tmpfs.mounted) GTEST_SKIP() << "mounting a file system needs more rights than this test has";
    auto storage = Make();
    Enable(*storage, "E");
    // Done while E is the only enabled drive, so the old recording cannot land on C.
    const std::string old = FillEWithAnOldDay(*storage);
    Enable(*storage, "C");
    ASSERT_EQ(umount2(mountPoint.c_str(), MNT_DETACH), 0);  // C's folder is the bare mount point now
    ExpectEIsRecycled(*storage, old);
    EXPECT_EQ(storage->EnabledDriveCount(), 2) << "C stays enabled, to be used when it is back";
}

// A drive fills up while the drive recording would move to refuses files: the row names the
// drive that really took the recording, or says that none did.
TEST_F(StorageFailuresTest, AMoveOffAFullDriveNamesTheDriveThatTookTheRecording) {
    // In the first case C refuses and F takes the file, so the report is a move from E to F. In
    // the second F refuses as well: nothing moved, so the detail is 0 and the text gives a reason
    // for each drive.
    const struct {
        const char* refusing;
        bool opens;
        int reason;
        int32_t detail;
        const char* said;
    } cases[] = {
        {"C", true, StorageManager::kFaultDriveFull, 'E' | 'F' << 8,
         "drive E: 99 MB free, a drive needs more than 128 MB; recording moves to drive F"},
        {"CF", false, StorageManager::kFaultNoUsableDrive, 0,
         "drive C: refuses new files; drive E: 99 MB free, a drive needs more than 128 MB; drive F: refuses new "
         "files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusing);
        events_.clear();
        // The cases share one temporary folder, so recordings and blocking folders of the previous
        // case have to go before a new manager starts.
        for (const char letter : {'C', 'E', 'F'}) fsys::remove_all(Drive(letter) + "/DVR_FILES");
        fsys::remove_all(Drive('E') + "/other");
        auto storage = Make();
        Enable(*storage, "EF");
        ASSERT_NE(storage->OpenRecordFile(0, Time(2026, 12, 16, 9, 0, 0), KvlNormal, 25), nullptr);
        ASSERT_EQ(storage->CurrentRecordPath(0).substr(0, 2), "E:");
        // C is enabled after the recording has started on E, so that it is a candidate for the
        // move but not the drive in use.
        Enable(*storage, "C");
        // A folder where the next file goes: the drive takes none.
        const SYSTEMTIME next = Time(2026, 12, 16, 9, 0, 2);
        // An existing folder cannot be opened as a file, so the open fails while the drive still
        // has space. The path is built from the same time that is passed to the open below; with
        // another time the folder would block nothing.
        for (const char* l = c.refusing; *l; ++l) fsys::create_directories(Native(rec::RecordFilePath(*l, next, 0)));
        Fill('E', "other/backup.bin", 100 * kMB);
        storage->RefreshFreeSpace();
        storage->CloseRecordFile(0, Time(2026, 12, 16, 9, 0, 1));
        AviFile* avi = storage->OpenRecordFile(0, next, KvlNormal, 25);
        // Without a drive the open returns null, and the checks of the new path and its close
        // apply to the first case alone.
        EXPECT_EQ(avi != nullptr, c.opens);
        const auto faults = EventsOf(StorageManager::kEventDiskFault);
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].first, c.reason);
        EXPECT_EQ(faults[0].freeMB, c.detail);
        EXPECT_EQ(faults[0].where, c.said);
        if (avi != nullptr) {
            EXPECT_EQ(storage->CurrentRecordPath(0).substr(0, 2), "F:");
            EXPECT_TRUE(storage->CloseRecordFile(0, Time(2026, 12, 16, 9, 0, 3)));
        }
    }
}

}  // namespace
