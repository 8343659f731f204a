// Folders the storage cannot make and recordings it cannot delete: each is reported once per
// drive, with the operation, the path and errno, and again only after it worked in between.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "StorageFixture.h"
#include "plat/testing/ReadOnlyFolder.h"

using namespace storage_test;
using namespace rec;

namespace {

// Provokes real file system errors by making folders read-only or putting a file in a folder's
// place, then checks the fault events the fixture's callback stored in events_. In a fault event
// the first word is the kind of failure and the second, kept in freeMB, is the drive letter, or 0
// for the index folder.
class StorageFolderFaultsTest : public StorageManagerTest {
protected:
    // Filters events_ anew on each call, so a later call also sees faults posted in between.
    std::vector<Event> Faults() const { return EventsOf(StorageManager::kEventDiskFault); }
};

TEST_F(StorageFolderFaultsTest, ADayFolderThatCannotBeMadeIsReportedOnceAndRecordingMovesOn) {
    auto storage = Make();
    Enable(*storage, "EF");
    const std::string records = Drive('E') + "/DVR_FILES";
    // Enabling E has already made DVR_FILES, so only the day folder below it fails.
    plat::testing::ReadOnlyFolder readOnly(records);
    if (!readOnly.Set()) GTEST_SKIP() << "cannot make a folder read-only here";

    for (int channel : {0, 1}) {
        ASSERT_NE(storage->OpenRecordFile(channel, Time(2026, 12, 16, 9, 0, 0), KvlNormal, 25), nullptr);
        EXPECT_EQ(storage->CurrentRecordPath(channel).substr(0, 2), "F:") << "the next drive takes the file";
    }
    ASSERT_EQ(Faults().size(), 1u) << "once for the drive, however many channels";
    EXPECT_EQ(Faults()[0].first, StorageManager::kFaultFolderFailed);
    EXPECT_EQ(Faults()[0].freeMB, 'E');
    // A read-only mount gives EROFS, missing write permission EACCES.
    EXPECT_TRUE(Faults()[0].error == EROFS || Faults()[0].error == EACCES) << Faults()[0].error;
    EXPECT_EQ(Faults()[0].where, "mkdir " + records + "/2026-12-16");

    // Made after all: the drive records again, and a new failure is a new report.
    readOnly.Release();
    // Each open uses a channel without an open file; a channel that has one would get that same
    // file back and no drive would be chosen.
    ASSERT_NE(storage->OpenRecordFile(2, Time(2026, 12, 16, 9, 0, 0), KvlNormal, 25), nullptr);
    EXPECT_EQ(storage->CurrentRecordPath(2).substr(0, 2), "E:");
    EXPECT_EQ(Faults().size(), 1u);
    fsys::remove_all(records);
    WriteAll(records, {0});  // the record folder vanished, a file took its place
    ASSERT_NE(storage->OpenRecordFile(3, Time(2026, 12, 16, 9, 5, 0), KvlNormal, 25), nullptr);
    ASSERT_EQ(Faults().size(), 2u);
    // A path that runs through a regular file gives ENOTDIR, so this is a new failure and not the
    // first one repeated.
    EXPECT_EQ(Faults()[1].error, ENOTDIR);
    EXPECT_EQ(Faults()[1].where, "mkdir " + records + "/2026-12-16");
}

TEST_F(StorageFolderFaultsTest, ARecordRootOrIndexFolderThatCannotBeMadeIsReported) {
    // The constructor makes the index folder, so it must be absent for that step to fail.
    fsys::remove_all(base_ + "/INDEX");
    {
        plat::testing::ReadOnlyFolder readOnly(base_);
        if (!readOnly.Set()) GTEST_SKIP() << "cannot make a folder read-only here";
        auto storage = Make();
        ASSERT_EQ(Faults().size(), 1u);
        EXPECT_EQ(Faults()[0].first, StorageManager::kFaultFolderFailed);
        EXPECT_EQ(Faults()[0].freeMB, 0) << "the index folder";
        EXPECT_NE(Faults()[0].where.find("mkdir "), std::string::npos);
        EXPECT_NE(Faults()[0].where.find("INDEX"), std::string::npos);
    }
    // Drops the first manager's report, so the counts below belong to the second one.
    events_.clear();
    auto storage = Make();
    EXPECT_TRUE(Faults().empty());
    // Set before Enable, because enabling a drive is what makes its DVR_FILES folder.
    plat::testing::ReadOnlyFolder readOnly(Drive('E'));
    ASSERT_TRUE(readOnly.Set());
    Enable(*storage, "E");
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_EQ(Faults()[0].first, StorageManager::kFaultFolderFailed);
    EXPECT_EQ(Faults()[0].freeMB, 'E');
    EXPECT_EQ(Faults()[0].where, "mkdir " + Drive('E') + "/DVR_FILES");
}

TEST_F(StorageFolderFaultsTest, RecordingsRecyclingCannotDeleteAreReportedOnce) {
    auto storage = Make();
    Enable(*storage, "E");
    std::vector<std::string> old;
    for (int channel : {0, 1}) old.push_back(Native(Record(*storage, channel, Time(2026, 12, 15, 9, 0, 0))));
    fsys::resize_file(old[0], 150 * kMB);  // 50 MB free: low, and deleting the old day helps
    // Unlinking needs write access to the containing folder, not to the file, so this blocks both
    // deletions.
    plat::testing::ReadOnlyFolder readOnly(Drive('E') + "/DVR_FILES/2026-12-15");
    if (!readOnly.Set()) GTEST_SKIP() << "cannot make a folder read-only here";
    storage->SetClearDisk(true, false);
    storage->DiskCheckOnce();
    for (const auto& file : old) EXPECT_TRUE(fsys::exists(file)) << file;
    ASSERT_EQ(Faults().size(), 1u) << "once for the drive, however many files";
    EXPECT_EQ(Faults()[0].first, StorageManager::kFaultDeleteFailed);
    EXPECT_EQ(Faults()[0].freeMB, 'E');
    EXPECT_TRUE(Faults()[0].error == EROFS || Faults()[0].error == EACCES) << Faults()[0].error;
    EXPECT_EQ(Faults()[0].where.substr(0, 7), "unlink ");
    EXPECT_TRUE(EventsOf(StorageManager::kEventDiskRecycled).empty()) << "nothing was deleted: no Clear Disk";
}

}  // namespace
