// The recording pipeline when the clock repeats an hour and when a drive fails under it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <atomic>
#include <mutex>
#include <thread>
#include <chrono>

#include "plat/testing/FileSizeLimit.h"
#include "RecorderFixture.h"

using namespace rec;
using namespace record_test;

namespace {

TEST_F(RecorderTest, TheRepeatedHourAtTheEndOfDaylightSavingKeepsBothRecordings) {
    Make();
    SetAllFrameRates(5);
    Start(Time(2009, 10, 25, 2, 0, 0));
    Run(12);
    clock_->Set(Time(2009, 10, 25, 1, 59, 55));  // daylight saving ends: 02:00 comes again
    Run(17);
    Stop();
    const auto files = Files();
    ASSERT_EQ(files.size(), 3u);
    std::multiset<int> counted;
    for (const auto& file : files)
        for (int s : RecordedSeconds({file})) counted.insert(s);
    for (int s : Range(Clock(2, 0, 1), Clock(2, 0, 10))) EXPECT_EQ(counted.count(s), 2u) << "both passes of " << s;
    // Each day index entry names its own file, and a search of hour 2 finds both of its files.
    const auto entries = IndexEntries(Time(2009, 10, 25));
    ASSERT_EQ(entries.size(), 3u);
    std::set<std::string> named;
    for (const auto& entry : entries) {
        const auto path = plat::fs::ToNativePath(RecordFilePathOf({2009, 10, 25}, entry, 0));
        ASSERT_TRUE(path);
        EXPECT_TRUE(std::filesystem::exists(*path));
        named.insert(*path);
    }
    EXPECT_EQ(named.size(), 3u);
}

TEST_F(RecorderTest, AClockStepIsSaidOnceForAllCamerasAndCostsNoRecordedSecond) {
    std::mutex lock;
    std::vector<int> steps;
    storage_ = std::make_unique<StorageManager>(StorageSettings{}, [&](int code, const void* payload, int) {
        if (code != KVL_LOG_CLOCK_STEP) return;
        int32_t words[2];
        std::memcpy(words, payload, sizeof words);
        std::lock_guard guard(lock);
        steps.push_back(words[0]);
    });
    const int on = 1;
    storage_->EnableDrives("C", &on, 1);
    Make(0);
    ChannelRecorder other(1, *storage_, nullptr);
    int rates[24];
    std::fill(rates, rates + 24, 25);
    recorder_->SetFrameRates(rates);
    other.SetFrameRates(rates);
    Start(Time(2009, 3, 16, 10, 0, 0));
    other.OnCaptureStart();
    auto runBoth = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 25 + 0.5); ++i) {
            clock_->AdvanceMs(40);
            ++frame_;
            Deliver();
            other.OnPicture(CapturedPicture{picture_.data(), kWidth, kHeight, true, nullptr, 0});
        }
    };
    testing::internal::CaptureStderr();
    runBoth(4.5);                                // into 10:00:04
    clock_->Set(Time(2009, 3, 16, 11, 0, 0));    // set forward by hand
    runBoth(2.5);                                // into 11:00:02
    clock_->Set(Time(2009, 3, 16, 10, 30, 0));   // and back by time synchronisation
    runBoth(2);
    Stop();
    other.OnCaptureStop();
    const std::string said = testing::internal::GetCapturedStderr();

    ASSERT_EQ(steps.size(), 2u) << said;
    EXPECT_EQ(steps[0], 3595);
    EXPECT_EQ(steps[1], -1802);
    EXPECT_NE(said.find("recording: the clock stepped forward by 3595 s; each camera's file ends at the old time "
                        "and recording goes on under the new one\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("recording: the clock stepped back by 1802 s"), std::string::npos) << said;
    for (const char* camera : {"-01.avi", "-02.avi"}) {
        SCOPED_TRACE(camera);
        std::vector<RecordedFile> files;
        for (auto& file : Files()) {
            if (file.path.ends_with(camera)) files.push_back(file);
        }
        ASSERT_EQ(files.size(), 3u) << "one file for each stretch of the clock";
        std::set<int> expected = Range(Clock(10, 0, 0), Clock(10, 0, 4));  // the second of each step too
        for (int s : Range(Clock(11, 0, 0), Clock(11, 0, 2))) expected.insert(s);
        for (int s : Range(Clock(10, 30, 0), Clock(10, 30, 2))) expected.insert(s);
        EXPECT_EQ(RecordedSeconds(files), expected);
        for (const auto& file : files) {
            EXPECT_LE(ClockOf(file.start), ClockOf(file.end)) << file.path;
            for (int s : file.KeySeconds()) {
                EXPECT_GE(s, ClockOf(file.start)) << file.path;
                EXPECT_LE(s, ClockOf(file.end)) << file.path;
            }
        }
    }
}

// A capture that stands still (the process stopped, the machine paused) sees the clock move as
// far as time passed: that is a gap, not a step of the clock, and is not said as one.
TEST_F(RecorderTest, ACaptureThatStoodStillIsNoClockStep) {
    std::mutex lock;
    int steps = 0;
    storage_ = std::make_unique<StorageManager>(StorageSettings{}, [&](int code, const void*, int) {
        std::lock_guard guard(lock);
        if (code == KVL_LOG_CLOCK_STEP) ++steps;
    });
    const int on = 1;
    storage_->EnableDrives("C", &on, 1);
    Make(0);
    SetAllFrameRates(25);
    Start(Time(2009, 3, 16, 10, 0, 0));
    Run(2, 25);
    // The pause itself: both clocks move by what really passed, more than a step would need.
    const auto before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    clock_->AdvanceMs(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count());
    testing::internal::CaptureStderr();
    Run(2, 25);
    Stop();
    const std::string said = testing::internal::GetCapturedStderr();
    std::lock_guard guard(lock);
    EXPECT_EQ(steps, 0) << said;
    EXPECT_EQ(said.find("clock stepped"), std::string::npos) << said;
}

TEST_F(RecorderTest, AFailedWriteMovesRecordingToTheNextDriveAtTheNextSecond) {
    std::vector<int> faults;
    StartOnDrivesCAndD({}, [&faults](int reason, int) { faults.push_back(reason); });
    Run(2, 25, true);
    const std::string first = *plat::fs::ToNativePath(storage_->CurrentRecordPath(0));
    ASSERT_EQ(first.rfind(base_ + "/driveC", 0), 0u);

    {
        // The file cannot grow any more, as on a drive that went bad.
        const plat::testing::FileSizeLimit full(std::filesystem::file_size(first));
        ASSERT_TRUE(full.Set());
        Run(1.2, 25, true);
    }

    Run(3, 25, true);
    EXPECT_EQ(storage_->CurrentRecordPath(0).substr(0, 2), "D:") << "recording went on at once on D";
    Stop();
    ASSERT_EQ(Files('D').size(), 1u);
    const auto moved = RecordedSeconds(Files('D'));
    for (int s : Range(Clock(10, 0, 4), Clock(10, 0, 5))) EXPECT_TRUE(moved.count(s)) << s;
    EXPECT_EQ(faults, std::vector<int>{StorageManager::kFaultWriteFailed});
}

// The day folder is removed (rm -rf) while two cameras record into it: both files are
// noticed gone at their next second, the drive's loss is said once, recording goes on at once
// in new files in the folder made again, and no day index entry names a file that is gone.
TEST_F(RecorderTest, ADayFolderRemovedWhileRecordedIsSaidOnceAndRecordingGoesOnInNewFiles) {
    struct Fault {
        int reason;
        int drive;
        std::string where;
    };
    // Held apart from the test's frame: the storage outlives it and closes the files at its end.
    const auto reported = std::make_shared<std::vector<Fault>>();
    std::vector<Fault>& faults = *reported;
    storage_ = std::make_unique<StorageManager>(StorageSettings{}, [reported](int code, const void* payload, int size) {
        if (code != StorageManager::kEventDiskFault) return;
        plat::FaultPayload fault{};
        std::memcpy(&fault, payload, std::min<size_t>(sizeof fault, static_cast<size_t>(size)));
        reported->push_back({fault.reason, fault.detail, size >= static_cast<int>(sizeof fault) ? fault.where : ""});
    });
    const int on = 1;
    storage_->EnableDrives("C", &on, 1);
    Make(0);
    ChannelRecorder other(1, *storage_, nullptr);
    SetAllFrameRates(25);
    other.SetFrameRates(std::vector<int>(24, 25).data());
    Start(Time(2009, 3, 16, 10, 0, 0));
    other.OnCaptureStart();
    const auto runBoth = [&](double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 25 + 0.5); ++i) {
            clock_->AdvanceMs(40);
            ++frame_;
            Deliver();
            other.OnPicture(CapturedPicture{picture_.data(), kWidth, kHeight, true, nullptr, 0});
        }
    };
    runBoth(3);
    const std::string dayFolder = base_ + "/driveC/DVR_FILES/2009-03-16";
    const std::string removed = *plat::fs::ToNativePath(storage_->CurrentRecordPath(0));
    ASSERT_EQ(removed.rfind(dayFolder, 0), 0u);
    std::filesystem::remove_all(dayFolder);

    testing::internal::CaptureStderr();
    runBoth(1);  // the next second notices it, and goes into a new file
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(faults.size(), 1u) << "once for the drive, not once a camera: " << said;
    EXPECT_EQ(faults[0].reason, StorageManager::kFaultFileDeleted);
    EXPECT_EQ(faults[0].drive, 'C');
    EXPECT_EQ(faults[0].where, "stat " + removed);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("recording goes on in a new file"), std::string::npos) << said;
    for (int channel : {0, 1}) {
        const std::string path = *plat::fs::ToNativePath(storage_->CurrentRecordPath(channel));
        EXPECT_TRUE(std::filesystem::exists(path)) << "camera " << channel + 1 << " records into " << path;
    }

    runBoth(3);
    Stop();
    other.OnCaptureStop();
    EXPECT_EQ(faults.size(), 1u);
    const auto files = Files();
    ASSERT_EQ(files.size(), 2u) << "a new file for each camera";
    // Recording resumed within a second of the deletion being noticed.
    for (const auto& file : files) {
        const auto seconds = RecordedSeconds({file});
        EXPECT_EQ(seconds, Range(Clock(10, 0, 3), Clock(10, 0, 7))) << file.path;
    }
    for (int channel : {0, 1}) {
        const auto entries = IndexEntries(Time(2009, 3, 16), channel);
        ASSERT_EQ(entries.size(), 1u) << "camera " << channel + 1 << ": only the file that exists is indexed";
        EXPECT_TRUE(std::filesystem::exists(*plat::fs::ToNativePath(RecordFilePathOf({2009, 3, 16}, entries[0], channel))));
    }
}

// What the flusher was asked to push to the disk: the file (by inode) and its size then.
struct FlushLog {
    struct Flush {
        ino_t inode;
        off_t size;
    };
    std::mutex mutex;
    std::vector<Flush> flushes;
    std::atomic<bool> fail{false};  // flushes of record files fail; day index files flush
    std::string failUnder;           // when set, only record files under this folder fail

    rec::RecordFlusher::FlushFunction Hook() {
        return [this](int fd) {
            struct stat info {};
            fstat(fd, &info);
            std::lock_guard guard(mutex);
            flushes.push_back({info.st_ino, info.st_size});
            return !fail || IsDayIndex(fd) || (!failUnder.empty() && PathOf(fd).rfind(failUnder, 0) != 0);
        };
    }
    static std::string PathOf(int fd) {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
    }
    static bool IsDayIndex(int fd) {
        std::error_code error;
        const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
        return !error && path.extension() == ".idx";
    }
    std::vector<off_t> SizesOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        std::lock_guard guard(mutex);
        std::vector<off_t> sizes;
        for (const Flush& flush : flushes) {
            if (flush.inode == info.st_ino) sizes.push_back(flush.size);
        }
        return sizes;
    }
};

TEST_F(RecorderTest, EachSecondReachesTheDiskAsItIsWrittenAndTheFileWhenItCloses) {
    FlushLog log;
    StorageSettings settings;
    settings.flushFile = log.Hook();
    storage_ = std::make_unique<StorageManager>(settings, [](int, const void*, int) {});
    const int on = 1;
    storage_->EnableDrives("C", &on, 1);
    Make();
    SetAllFrameRates(25);
    Start(Time(2009, 3, 16, 10, 0, 0));
    Run(2, 25, true);
    const std::string path = *plat::fs::ToNativePath(storage_->CurrentRecordPath(0));
    // A power cut costs only the second being recorded: nothing written waits for a later flush.
    for (int second = 2; second < 8; ++second) {
        Run(1, 25, true);
        storage_->WaitForFlushes();
        const auto sizes = log.SizesOf(path);
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.back(), static_cast<off_t>(std::filesystem::file_size(path)))
            << "second " << second << " was written and is not on the disk yet";
    }

    Stop();
    storage_->WaitForFlushes();
    EXPECT_EQ(log.SizesOf(path).back(), static_cast<off_t>(std::filesystem::file_size(path)))
        << "the closed file's last bytes";
    // Its day index entry went to the disk as it was appended.
    const auto index = log.SizesOf(base_ + "/INDEX/2009-03-16-01.idx");
    EXPECT_EQ(index, std::vector<off_t>{static_cast<off_t>(rec::kIndexHeaderSize + rec::kIndexEntrySize)});
    EXPECT_EQ(storage_->FlushTotals().failures, 0u);
}

TEST_F(RecorderTest, AFailedFlushRestsTheDriveAndRecordingMovesOn) {
    FlushLog log;
    log.fail = true;
    log.failUnder = base_ + "/driveC/";
    std::vector<std::pair<int, int>> faults;
    StorageSettings settings;
    settings.flushFile = log.Hook();
    StartOnDrivesCAndD(settings, [&faults](int reason, int drive) { faults.push_back({reason, drive}); });
    Run(1, 25, true);
    // Recording began on drive C; its first flush may already have failed and moved it on.
    const auto recordedOn = [&](const std::string& drive) {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(base_ + "/" + drive, error))
            if (entry.path().extension() == ".avi") return true;
        return false;
    };
    ASSERT_TRUE(recordedOn("driveC"));
    Run(2, 25, true);
    storage_->WaitForFlushes();
    log.fail = false;
    Run(2, 25, true);
    EXPECT_EQ(storage_->CurrentRecordPath(0).substr(0, 2), "D:");
    Stop();
    storage_->WaitForFlushes();
    EXPECT_EQ(faults, (std::vector<std::pair<int, int>>{{StorageManager::kFaultWriteFailed, 'C'}}));
}

TEST_F(RecorderTest, PicturesOfAnotherSizeAreReportedOnceUntilTheCameraRecordsAgain) {
    struct Fault {
        int reason;
        int camera;
        std::string where;
    };
    std::vector<Fault> faults;
    storage_ = std::make_unique<StorageManager>(StorageSettings{}, [&faults](int code, const void* payload, int size) {
        if (code != KVL_LOG_RECORD_FAULT || size < static_cast<int>(sizeof(plat::FaultPayload))) return;
        plat::FaultPayload fault;
        std::memcpy(&fault, payload, sizeof fault);
        faults.push_back({fault.reason, fault.detail, fault.where});
    });
    const int on = 1;
    storage_->EnableDrives("C", &on, 1);
    Make(2);
    SetAllFrameRates(25);
    Start(Time(2009, 3, 16, 10, 0, 0));
    const auto deliverSmall = [&](int pictures) {
        for (int i = 0; i < pictures; ++i) {
            clock_->AdvanceMs(40);
            recorder_->OnPicture({picture_.data(), kWidth / 2, kHeight / 2, true, nullptr, 0});
        }
    };
    deliverSmall(75);
    ASSERT_EQ(faults.size(), 1u) << "once, not once a picture";
    EXPECT_EQ(faults[0].reason, KVL_RECORD_FAULT_BAD_PICTURE);
    EXPECT_EQ(faults[0].camera, 3);
    EXPECT_EQ(faults[0].where, "capture camera 3 176x144 picture");
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_IDLE) << "nothing is recorded";

    Run(3);
    EXPECT_EQ(recorder_->GetRecordStatus(), KVL_RECORD_STATUS_RECORDING);
    deliverSmall(25);
    EXPECT_EQ(faults.size(), 2u) << "a new report after the camera recorded again";
    Stop();
}

}  // namespace
