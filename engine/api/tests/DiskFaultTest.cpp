// A channel told to record on a drive that cannot take one file: the engine says it is not
// recording and reports why.
#include <filesystem>
#include <vector>

#include "DiskFaultLog.h"
#include "EngineFixture.h"
#include "ServerTestKit.h"
#include "rec/RecordSchedule.h"

namespace {

namespace fs = std::filesystem;
using enginetest::Board;
using enginetest::DiskFaultLog;
using enginetest::FolderEngineTest;

// Gives the engine a drive of 67108864 bytes, which the test relies on being too small for one
// record file.
class DiskFaultTest : public FolderEngineTest {
protected:
    void SetUp() override {
        // Leaves SetUp at once if the folder could not be made, since UseFolder depends on it.
        ASSERT_NO_FATAL_FAILURE(MakeFolder());
        UseFolder(64ull << 20);  // 64 MB
    }
};

TEST_F(DiskFaultTest, ADriveTooSmallForOneFileShowsTheChannelIdleAndIsReportedOnce) {
    Init({Board(1, 2, 4)});
    DiskFaultLog faults;
    ASSERT_EQ(KvlRegisterLogCallBack(&DiskFaultLog::OnLog, &faults), 0);
    const int on = 1;
    ASSERT_EQ(KvlEnableDrives("C", &on, 1), 0);
    ASSERT_EQ(KvlStartCapture(), 0);
    for (int c = 0; c < channels; ++c) {
        ASSERT_EQ(KvlEnableScheduleRecord(c, 0, KVL_RECORD_NORMAL), 0);
        ASSERT_EQ(KvlEnableChannel(c, 1), 0);
        ASSERT_EQ(KvlOpenChannel(c, 0), 0);
    }
    ASSERT_TRUE(servertest::WaitUntil([&] { return !faults.Reasons().empty(); }));
    // Every channel was told to record, yet the shared cause must be reported a single time.
    EXPECT_EQ(faults.Reasons(), std::vector<int>{KVL_DISK_FAULT_NO_USABLE_DRIVE});
    for (int c = 0; c < channels; ++c) {
        // The status may settle later than the report, so each channel is polled. Starting from -1
        // keeps an unwritten value from passing as a real status.
        EXPECT_TRUE(servertest::WaitUntil([c] {
            int status = -1;
            return KvlGetRecordStatus(c, &status) == 0 && status == rec::KVL_RECORD_STATUS_IDLE;
        })) << "channel " << c << " records nothing";
    }
    for (int c = 0; c < channels; ++c) ASSERT_EQ(KvlCloseChannel(c), 0);
    EXPECT_EQ(KvlStopCapture(), 0);
    // Checked again after capture has stopped, to catch a second report that came late.
    EXPECT_EQ(faults.Reasons().size(), 1u);
    // No record file may have been created on the drive, not even an empty one.
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "C")) EXPECT_NE(entry.path().extension(), ".avi");
}

}  // namespace
