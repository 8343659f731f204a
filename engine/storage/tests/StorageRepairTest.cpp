// The repair run when a drive is enabled, through real files: damaged day indexes, record files
// nothing can be read from, and a month of recordings that must not hold up recording.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "StorageFixture.h"
#include "rec/DayIndex.h"

using namespace storage_test;
using namespace rec;

namespace {

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

class StorageRepairTest : public StorageManagerTest {
protected:
    std::string IndexFile(const RecordDay& day, int channel) const {
        char name[32];
        std::snprintf(name, sizeof name, "%s-%02d.idx", day.Text().c_str(), channel + 1);
        return base_ + "/INDEX/" + name;
    }
    std::vector<int> Starts(int channel, const RecordDay& day, int hour) {
        std::vector<int> minutes;
        for (const auto& entry : HourEntries(channel, day, hour)) minutes.push_back(entry.startMinute);
        return minutes;
    }
    std::vector<Event> FaultsOf(int reason) const {
        std::vector<Event> found;
        for (const Event& event : EventsOf(StorageManager::kEventDiskFault)) {
            if (event.first == reason) found.push_back(event);
        }
        return found;
    }
    const RecordDay yesterday_{2026, 12, 15};
    const RecordDay today_{2026, 12, 16};
};

TEST_F(StorageRepairTest, ADamagedDayIndexIsSetAsideRebuiltFromTheRecordFilesAndReported) {
    {
        auto storage = Make();
        Enable(*storage, "E");
        for (int minute : {0, 10}) Record(*storage, 0, Time(2026, 12, 15, 9, minute, 0));
        Record(*storage, 0, Time(2026, 12, 15, 10, 0, 0));
        Record(*storage, 0, Time(2026, 12, 16, 11, 0, 0));
        Record(*storage, 1, Time(2026, 12, 15, 9, 0, 0));
    }
    const auto damaged = RandomBytes(300, 7);
    WriteAll(IndexFile(yesterday_, 0), damaged);
    WriteAll(IndexFile(today_, 0), RandomBytes(300, 8));
    const auto soundIndex = ReadAll(IndexFile(yesterday_, 1));
    events_.clear();

    auto storage = Make();
    Enable(*storage, "E");
    EXPECT_EQ(ReadAll(IndexFile(yesterday_, 0) + ".damaged"), damaged) << "kept beside its place as it was";
    EXPECT_EQ(Starts(0, yesterday_, 9), (std::vector<int>{0, 10}));
    EXPECT_EQ(Starts(0, yesterday_, 10), (std::vector<int>{0}));
    EXPECT_EQ(Starts(0, today_, 11), (std::vector<int>{0}));
    ASSERT_EQ(HourEntries(0, yesterday_, 9).size(), 2u);
    EXPECT_EQ(HourEntries(0, yesterday_, 9)[1].endSecond, 59) << "the end comes from the record file";
    EXPECT_EQ(fsys::file_size(IndexFile(yesterday_, 0)), 192u + 3 * 8);
    EXPECT_EQ(ReadAll(IndexFile(yesterday_, 1)), soundIndex) << "a sound index is left as it is";
    const auto faults = FaultsOf(StorageManager::kFaultIndexDamaged);
    ASSERT_EQ(faults.size(), 2u);
    std::set<int32_t> details;
    for (const Event& fault : faults) details.insert(fault.freeMB);
    EXPECT_EQ(details, (std::set<int32_t>{2026121501, 2026121601}));

    // New entries land where a search finds them, and a restart changes nothing.
    Record(*storage, 0, Time(2026, 12, 16, 11, 30, 0));
    EXPECT_EQ(Starts(0, today_, 11), (std::vector<int>{0, 30}));
    const auto rebuilt = ReadAll(IndexFile(today_, 0));
    storage.reset();
    events_.clear();
    storage = Make();
    Enable(*storage, "E");
    EXPECT_EQ(ReadAll(IndexFile(today_, 0)), rebuilt);
    EXPECT_TRUE(events_.empty());
    EXPECT_FALSE(fsys::exists(IndexFile(yesterday_, 0) + ".damaged-2"));
}

TEST_F(StorageRepairTest, ADamagedIndexOfADayWithoutRecordFilesIsSetAsideAndStartsAgain) {
    WriteAll(IndexFile(today_, 2), RandomBytes(300, 9));
    auto storage = Make();
    Enable(*storage, "E");
    EXPECT_FALSE(fsys::exists(IndexFile(today_, 2)));
    EXPECT_TRUE(fsys::exists(IndexFile(today_, 2) + ".damaged"));
    ASSERT_EQ(FaultsOf(StorageManager::kFaultIndexDamaged).size(), 1u);
    Record(*storage, 2, Time(2026, 12, 16, 8, 0, 0));
    EXPECT_EQ(Starts(2, today_, 8), (std::vector<int>{0}));
}

TEST_F(StorageRepairTest, UnreadableRecordFilesAreSetAsideNotDeletedAndReportedOncePerDrive) {
    {
        auto storage = Make();
        Enable(*storage, "E");
        Record(*storage, 0, Time(2026, 12, 15, 9, 0, 0));
    }
    const std::string oldDay = Drive('E') + "/DVR_FILES/2026-12-15/";
    const std::string newDay = Drive('E') + "/DVR_FILES/2026-12-16/";
    fsys::create_directories(newDay);
    const auto garbage = RandomBytes(50 * 1024, 3);
    const std::string damagedFile = oldDay + "2026-12-15-09-10-00-01.avi";
    const std::string emptyFile = newDay + "2026-12-16-09-00-00-02.avi";
    WriteAll(damagedFile, garbage);
    WriteAll(emptyFile, {});
    // A header and then nothing whole: a kill right after the file was created.
    auto headerOnly = ReadAll(oldDay + "2026-12-15-09-00-00-01.avi");
    headerOnly.resize(340);
    WriteAll(oldDay + "2026-12-15-09-20-00-01.avi", headerOnly);

    auto storage = Make();
    Enable(*storage, "E");
    EXPECT_FALSE(fsys::exists(damagedFile));
    EXPECT_EQ(ReadAll(damagedFile + ".damaged"), garbage);
    EXPECT_FALSE(fsys::exists(emptyFile));
    EXPECT_TRUE(fsys::exists(emptyFile + ".damaged"));
    EXPECT_EQ(ReadAll(oldDay + "2026-12-15-09-20-00-01.avi.damaged"), headerOnly);
    EXPECT_EQ(Starts(0, yesterday_, 9), (std::vector<int>{0})) << "the good file stays indexed";
    const auto faults = FaultsOf(StorageManager::kFaultFileSetAside);
    ASSERT_EQ(faults.size(), 1u) << "one report for the drive, the current and the older days together";
    EXPECT_EQ(faults[0].freeMB & 0xFF, 'E');
    EXPECT_EQ(faults[0].freeMB >> 8, 3);

    // The set-aside files are not looked at again.
    storage.reset();
    events_.clear();
    storage = Make();
    Enable(*storage, "E");
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(fsys::exists(damagedFile + ".damaged"));
    EXPECT_FALSE(fsys::exists(damagedFile + ".damaged-2"));
}

TEST_F(StorageRepairTest, RecordFilesSetAsideGoWithTheirDayWhenItIsRecycled) {
    auto storage = Make();
    Enable(*storage, "E");
    const std::string old = Native(Record(*storage, 0, Time(2026, 12, 15, 9, 0, 0)));
    Record(*storage, 0, Time(2026, 12, 16, 9, 0, 0));
    fsys::resize_file(old, 120 * kMB);  // E: too full to take files
    const std::string day = Drive('E') + "/DVR_FILES/2026-12-15/";
    const std::vector<std::string> setAside = {day + "2026-12-15-09-10-00-01.avi.damaged",
                                               day + "2026-12-15-09-10-00-01.avi.damaged-2"};
    const std::vector<std::string> kept = {day + "notes.txt", day + "2026-12-15-09-10-00-01.avi.damaged-x",
                                           day + "2026-12-14-09-10-00-01.avi.damaged"};
    for (const auto& file : setAside) WriteAll(file, {1});
    for (const auto& file : kept) WriteAll(file, {2});
    storage->SetClearDisk(true, true);
    storage->DiskCheckOnce();
    EXPECT_FALSE(fsys::exists(old));
    for (const auto& file : setAside) EXPECT_FALSE(fsys::exists(file)) << file;
    for (const auto& file : kept) EXPECT_TRUE(fsys::exists(file)) << file << " is not a recording of that day";
    EXPECT_GT(storage->Drives()[0].freeMB, StorageManager::kUsableDriveMB);
}

TEST_F(StorageRepairTest, RecordFilesAndDayIndexesAreForTheirOwnerOnly) {
    auto storage = Make();
    Enable(*storage, "E");
    const std::string file = Native(Record(*storage, 0, Time(2026, 12, 16, 9, 0, 0)));
    for (const std::string& path : {file, IndexFile(today_, 0)}) {
        EXPECT_EQ(fsys::status(path).permissions() & fsys::perms::all, fsys::perms::owner_read | fsys::perms::owner_write)
            << path;
    }
}

TEST_F(StorageRepairTest, RecordingStartsWhileTheOlderDaysAreStillBeingRepaired) {
    // The repair of an old day is held inside its report until the channel has recorded.
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
    bool reportedOnEnablingThread = false;
    const auto enablingThread = std::this_thread::get_id();
    auto storage = std::make_unique<StorageManager>(StorageSettings{}, [&](int code, const void* payload, int) {
        int32_t words[2];
        std::memcpy(words, payload, sizeof words);
        if (code != StorageManager::kEventDiskFault || words[0] != StorageManager::kFaultIndexDamaged) return;
        std::unique_lock guard(lock);
        if (std::this_thread::get_id() == enablingThread) {
            reportedOnEnablingThread = true;
            return;
        }
        held = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(120), [&] { return released; });
    });
    for (int day = 1; day <= 14; ++day) {
        const std::string folder = Drive('E') + "/DVR_FILES/2026-12-" + (day < 10 ? "0" : "") + std::to_string(day);
        fsys::create_directories(folder);
    }
    WriteAll(IndexFile({2026, 12, 10}, 1), RandomBytes(300, 11));

    const int on = 1;
    storage->EnableDrives("E", &on, 1);
    {
        std::unique_lock guard(lock);
        changed.wait_for(guard, std::chrono::seconds(120), [&] { return held || reportedOnEnablingThread; });
        EXPECT_TRUE(held) << "the old day is repaired while the drive already records";
        EXPECT_FALSE(reportedOnEnablingThread);
    }
    AviFile* avi = storage->OpenRecordFile(0, Time(2026, 12, 16, 12, 0, 0), KvlNormal, 25);
    ASSERT_NE(avi, nullptr);
    EXPECT_TRUE(storage->CloseRecordFile(0, Time(2026, 12, 16, 12, 0, 5)));
    EXPECT_EQ(Starts(0, today_, 12), (std::vector<int>{0}));
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }
    EXPECT_TRUE(storage->WaitForRepair(120000));
    EXPECT_TRUE(fsys::exists(IndexFile({2026, 12, 10}, 1) + ".damaged"));
}

}  // namespace
