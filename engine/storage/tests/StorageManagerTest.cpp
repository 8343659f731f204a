#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "StorageFixture.h"
#include "plat/fs/File.h"
#include "plat/fs/RecordPath.h"
#include "rec/StorageManager.h"

using namespace storage_test;
using namespace rec;
namespace fsys = std::filesystem;

namespace {

TEST_F(StorageManagerTest, DriveTableEnablesByLetterAndCountsUsableSpace) {
    auto storage = Make();
    ASSERT_EQ(storage->Drives().size(), 3u);
    EXPECT_TRUE(fsys::is_directory(base_ + "/INDEX"));

    const int on = 1;
    EXPECT_EQ(storage->EnableDrives("Q", &on, 1), 0);  // not a drive: nothing changes
    EXPECT_EQ(storage->EnabledDriveCount(), 0);
    EXPECT_EQ(storage->EnableDrives("f", &on, 1), 0);
    EXPECT_TRUE(storage->IsDriveEnabled('F'));
    EXPECT_TRUE(storage->IsDriveEnabled('f'));
    EXPECT_TRUE(fsys::is_directory(Drive('F') + "/DVR_FILES"));
    EXPECT_EQ(storage->GetUsableFreeMB(), 1000 - 256);  // one drive of 1,000 MB: 744

    // The station's list of 32: each drive takes the flag of the next position naming it.
    char letters[32];
    int flags[32] = {};
    for (int i = 0; i < 32; ++i) letters[i] = static_cast<char>('A' + i);
    flags['C' - 'A'] = 1;
    flags['E' - 'A'] = 1;
    EXPECT_EQ(storage->EnableDrives(letters, flags, 32), 0);
    EXPECT_TRUE(storage->IsDriveEnabled('C'));
    EXPECT_TRUE(storage->IsDriveEnabled('e'));
    EXPECT_FALSE(storage->IsDriveEnabled('F'));
    EXPECT_FALSE(storage->IsDriveEnabled('D'));
    EXPECT_FALSE(storage->IsDriveEnabled('.'));

    // Two drives with 500 MB in total: 116 usable.
    plat::fs::SetDriveCapacity('C', 300 * kMB);
    storage->RefreshFreeSpace();
    EXPECT_EQ(storage->TotalFreeMB(), 500);
    EXPECT_EQ(storage->GetUsableFreeMB(), 116);
}

// Free space of the enabled drives only, and held at INT_MAX rather than wrapping: drives of a
// petabyte and more add up past an int.
TEST(StorageTotalsTest, FreeSpaceOfEnabledDrivesAddsUpWithoutOverflow) {
    using Drives = std::vector<StorageManager::DriveInfo>;
    EXPECT_EQ(StorageManager::TotalFreeMBOf(Drives{{'C', true, 300}, {'E', false, 900}, {'F', true, 200}}), 500);
    EXPECT_EQ(StorageManager::TotalFreeMBOf(Drives{{'E', false, 900}}), 0);
    const int large = INT_MAX / 2 + 1;  // about a petabyte
    EXPECT_EQ(StorageManager::TotalFreeMBOf(Drives{{'E', true, large}, {'F', true, large}}), INT_MAX);
    EXPECT_EQ(StorageManager::TotalFreeMBOf(Drives{{'E', true, INT_MAX}, {'F', true, INT_MAX}, {'G', true, INT_MAX}}),
              INT_MAX);
}

TEST_F(StorageManagerTest, RecordingMovesToTheNextDriveWhenOneRunsLow) {
    auto storage = Make();
    Enable(*storage, "EF");
    const std::string first = Record(*storage, 0, Time(2026, 12, 15, 9, 10, 0));
    EXPECT_EQ(first, "E:\\DVR_FILES\\2026-12-15\\2026-12-15-09-10-00-01.avi");
    EXPECT_TRUE(storage->IsChannelDriveUsable(0));

    AviFile* open = storage->OpenRecordFile(0, Time(2026, 12, 15, 9, 11, 0), 2, 25);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(storage->OpenRecordFile(0, Time(2026, 12, 15, 9, 11, 5), 2, 25), open);  // still the same file
    Fill('E', "filler", 72 * kMB - fsys::file_size(Native(first)) - 328);  // E now has 128 MB free
    storage->RefreshFreeSpace();
    EXPECT_FALSE(storage->IsChannelDriveUsable(0));  // the pipeline closes the file at its next second
    EXPECT_TRUE(storage->CloseRecordFile(0, Time(2026, 12, 15, 9, 11, 59)));
    const std::string next = Record(*storage, 0, Time(2026, 12, 15, 9, 12, 0));
    EXPECT_EQ(next, "F:\\DVR_FILES\\2026-12-15\\2026-12-15-09-12-00-01.avi");

    // Every file is in the day index with its drive, type and times, and plays back.
    const auto index = ReadAll(base_ + "/INDEX/2026-12-15-01.idx");
    ASSERT_EQ(index.size(), 192u + 3 * 8);
    EXPECT_EQ(U32(index, 72), 1u);
    EXPECT_EQ(U32(index, 76), 192u);
    const uint8_t entries[] = {'E', 1, 9, 10, 0, 9, 10, 59, 'E', 2, 9, 11, 0, 9, 11, 59, 'F', 1, 9, 12, 0, 9, 12, 59};
    EXPECT_EQ(std::vector<uint8_t>(index.begin() + 192, index.end()), std::vector<uint8_t>(entries, entries + 24));
    AviFile reader;
    ASSERT_TRUE(reader.Open(Native(next), AviFile::kRead, 0, 0, 0, 0, 0, {}));
    EXPECT_EQ(reader.Width(), 352);
    EXPECT_EQ(reader.Height(), 288);
}

TEST_F(StorageManagerTest, NoUsableDriveGivesNoFile) {
    {
        auto storage = Make();
        EXPECT_EQ(storage->OpenRecordFile(0, Time(2026, 1, 1), 1, 25), nullptr);  // none enabled
        Enable(*storage, "E");
        Fill('E', "filler", 80 * kMB);
        storage->RefreshFreeSpace();
        EXPECT_EQ(storage->OpenRecordFile(0, Time(2026, 1, 1), 1, 25), nullptr);  // 120 MB free
        EXPECT_EQ(storage->OpenRecordFile(32, Time(2026, 1, 1), 1, 25), nullptr);
        EXPECT_FALSE(storage->CloseRecordFile(0, Time(2026, 1, 1)));
    }
    plat::fs::SetDriveMap({});  // a machine without drives
    auto storage = Make();
    EXPECT_TRUE(storage->Drives().empty());
    EXPECT_FALSE(storage->IsChannelDriveUsable(0));
    EXPECT_EQ(storage->OpenRecordFile(0, Time(2026, 1, 1), 1, 25), nullptr);
}

TEST_F(StorageManagerTest, AnUnwritableDriveDoesNotStopRecording) {
    auto storage = Make();
    Enable(*storage, "EF");
    // Something that is not a file blocks the record file's name on E.
    fsys::create_directories(Drive('E') + "/DVR_FILES/2026-12-15/2026-12-15-09-10-00-03.avi");
    EXPECT_EQ(Record(*storage, 2, Time(2026, 12, 15, 9, 10, 0)), "F:\\DVR_FILES\\2026-12-15\\2026-12-15-09-10-00-03.avi");
    EXPECT_EQ(Record(*storage, 2, Time(2026, 12, 15, 9, 11, 0)), "F:\\DVR_FILES\\2026-12-15\\2026-12-15-09-11-00-03.avi");
    // A file where the day folder belongs is cleared away.
    WriteAll(Drive('E') + "/DVR_FILES/2026-12-16", {1});
    EXPECT_EQ(Record(*storage, 4, Time(2026, 12, 16, 0, 0, 0)), "E:\\DVR_FILES\\2026-12-16\\2026-12-16-00-00-00-05.avi");
}

TEST_F(StorageManagerTest, LowSpaceRecyclesTheOldestWholeDayButNotOpenFilesOrLinkTargets) {
    auto storage = Make();
    Enable(*storage, "F");
    const std::string old1 = Native(Record(*storage, 0, Time(2026, 12, 14, 9, 0, 0)));
    const std::string old2 = Native(Record(*storage, 1, Time(2026, 12, 14, 10, 0, 0)));
    const std::string today = Native(Record(*storage, 0, Time(2026, 12, 15, 9, 0, 0)));
    fsys::resize_file(old1, 60 * kMB);
    fsys::resize_file(old2, 60 * kMB);
    fsys::resize_file(today, 120 * kMB);
    fsys::create_directories(base_ + "/outside");
    WriteAll(base_ + "/outside/keep", {1});
    fsys::create_directory_symlink(base_ + "/outside", Drive('F') + "/DVR_FILES/2026-12-14/link");
    WriteAll(base_ + "/INDEX/0000.idx", {});  // not a day file: never taken for the oldest day

    // 1,000 MB drive, not low: nothing happens, and the next pass comes after the long pause.
    storage->SetClearDisk(true, true);
    EXPECT_EQ(storage->DiskCheckOnce(), StorageManager::kPassPauseMs + StorageManager::kIdlePauseMs);
    EXPECT_TRUE(events_.empty());

    Fill('F', "filler", 610 * kMB);  // under 150 MB free < 256
    storage->SetClearDisk(false, true);
    EXPECT_EQ(storage->DiskCheckOnce(), StorageManager::kPassPauseMs + StorageManager::kLowSpacePauseMs);
    EXPECT_TRUE(fsys::exists(old1));  // recycling off
    EXPECT_TRUE(events_.empty());

    storage->SetClearDisk(true, true);
    AviFile* recording = storage->OpenRecordFile(2, Time(2026, 12, 14, 11, 0, 0), 1, 25);
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(storage->DiskCheckOnce(), StorageManager::kPassPauseMs + StorageManager::kLowSpacePauseMs);
    EXPECT_FALSE(storage->IsBusy());
    EXPECT_FALSE(fsys::exists(old1));
    EXPECT_FALSE(fsys::exists(old2));
    EXPECT_TRUE(recording->IsOpen());
    EXPECT_TRUE(fsys::exists(Native(storage->CurrentRecordPath(2))));
    EXPECT_TRUE(fsys::exists(today));
    EXPECT_TRUE(fsys::exists(base_ + "/outside/keep"));
    EXPECT_FALSE(fsys::exists(base_ + "/INDEX/2026-12-14-01.idx"));
    EXPECT_TRUE(fsys::exists(base_ + "/INDEX/2026-12-15-01.idx"));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].code, StorageManager::kEventDiskRecycled);
    EXPECT_EQ(events_[0].first, 0);
    EXPECT_EQ(events_[0].freeMB, storage->TotalFreeMB());

    // Low again: each pass takes the next oldest day, first the day file written at that close,
    // then 2026-12-15.
    EXPECT_TRUE(storage->CloseRecordFile(2, Time(2026, 12, 14, 11, 0, 30)));
    Fill('F', "filler", 730 * kMB);
    EXPECT_EQ(storage->DiskCheckOnce(), StorageManager::kPassPauseMs + StorageManager::kLowSpacePauseMs);
    EXPECT_FALSE(fsys::exists(base_ + "/INDEX/2026-12-14-03.idx"));
    EXPECT_TRUE(fsys::exists(today));
    storage->DiskCheckOnce();
    EXPECT_FALSE(fsys::exists(today));
    EXPECT_FALSE(fsys::exists(base_ + "/INDEX/2026-12-15-01.idx"));
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskRecycled).size(), 3u);
    // Once no recording is left to free the space, nothing more is recycled or posted.
    Fill('F', "filler", 900 * kMB);
    const size_t posted = events_.size();
    EXPECT_EQ(storage->DiskCheckOnce(), StorageManager::kPassPauseMs + StorageManager::kLowSpacePauseMs);
    EXPECT_EQ(storage->DiskCheckOnce(), StorageManager::kPassPauseMs + StorageManager::kLowSpacePauseMs);
    EXPECT_EQ(EventsOf(StorageManager::kEventDiskRecycled).size(), 3u);
    EXPECT_EQ(events_.size(), posted + 1) << "one report that recycling cannot help";
}

TEST_F(StorageManagerTest, FullDrivesAreRecycledToo) {
    plat::fs::SetDriveCapacity('E', 1000 * kMB);
    auto storage = Make();
    Enable(*storage, "E");
    const std::string old = Native(Record(*storage, 0, Time(2026, 12, 14, 9, 0, 0)));
    fsys::resize_file(old, 300 * kMB);
    Fill('E', "filler", 700 * kMB);  // no byte left
    storage->SetClearDisk(true, true);
    storage->DiskCheckOnce();
    EXPECT_EQ(storage->TotalFreeMB(), 300);
    EXPECT_FALSE(fsys::exists(old));
    EXPECT_EQ(events_.size(), 1u);
}

TEST_F(StorageManagerTest, HourByHourRecyclingStopsOnceSpaceSuffices) {
    auto storage = Make();
    Enable(*storage, "F");  // 1,000 MB, low below 256 MB free
    std::vector<std::string> files;
    for (int hour = 0; hour < 6; ++hour) {
        files.push_back(Native(Record(*storage, 0, Time(2026, 12, 14, hour, 0, 0))));
        fsys::resize_file(files.back(), 100 * kMB);  // each hour holds 100 MB
    }
    Fill('F', "filler", 250 * kMB);  // 150 MB free
    storage->SetClearDisk(true, false);
    storage->DiskCheckOnce();
    EXPECT_FALSE(fsys::exists(files[0]));
    EXPECT_FALSE(fsys::exists(files[1]));  // 250 MB after hour 0 is not above 256; 350 after hour 1 is
    for (int hour = 2; hour < 6; ++hour) EXPECT_TRUE(fsys::exists(files[hour])) << hour;
    IndexHeader header;
    ASSERT_TRUE(ReadIndexHeader(kDefaultIndexFolder, 0, {2026, 12, 14}, header));
    EXPECT_EQ(header[0].used, 0);
    EXPECT_EQ(header[1].used, 0);
    EXPECT_EQ(header[2].used, 1);
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].freeMB, 350);
}

TEST_F(StorageManagerTest, DiskCheckWorkerStartsAndStops) {
    auto storage = Make();
    Enable(*storage, "E");
    EXPECT_TRUE(storage->StartDiskCheck());
    EXPECT_TRUE(storage->StartDiskCheck());
    storage->StopDiskCheck();  // ends the pause of the running pass
    EXPECT_FALSE(storage->IsRunning());
    EXPECT_TRUE(storage->StartDiskCheck());
    storage->StopDiskCheck();
}

}  // namespace
