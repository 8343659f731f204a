// A channel told to record on a drive that cannot take one file: the engine says it is not
// recording and reports why.
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "EngineFixture.h"
#include "ServerTestKit.h"
#include "plat/fs/DriveMap.h"
#include "rec/RecordSchedule.h"

namespace {

namespace fs = std::filesystem;
using enginetest::Board;
using enginetest::EngineTest;

struct DiskFaults {
    static void OnLog(void* user, int code, const void* payload, int) {
        if (code != KVL_LOG_DISK_FAULT || payload == nullptr) return;
        auto* self = static_cast<DiskFaults*>(user);
        int32_t words[2];
        std::memcpy(words, payload, sizeof words);
        std::lock_guard guard(self->lock);
        self->reasons.push_back(words[0]);
    }
    std::vector<int> Reasons() {
        std::lock_guard guard(lock);
        return reasons;
    }
    std::mutex lock;
    std::vector<int> reasons;
};

class DiskFaultTest : public EngineTest {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/engine_disk_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "INDEX");
        fs::create_directories(root_ / "C");
        plat::fs::SetWorkingFolder(root_.string());
        plat::fs::SetDriveMap({{'C', {(root_ / "C").string(), 64ull << 20}}});  // 64 MB
    }
    void TearDown() override {
        EngineTest::TearDown();
        plat::fs::SetWorkingFolder(".");
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST_F(DiskFaultTest, ADriveTooSmallForOneFileShowsTheChannelIdleAndIsReportedOnce) {
    Init({Board(1, 2, 4)});
    DiskFaults faults;
    ASSERT_EQ(KvlRegisterLogCallBack(&DiskFaults::OnLog, &faults), 0);
    const int on = 1;
    ASSERT_EQ(KvlEnableDrives("C", &on, 1), 0);
    ASSERT_EQ(KvlStartCapture(), 0);
    for (int c = 0; c < channels; ++c) {
        ASSERT_EQ(KvlEnableScheduleRecord(c, 0, KVL_RECORD_NORMAL), 0);
        ASSERT_EQ(KvlEnableChannel(c, 1), 0);
        ASSERT_EQ(KvlOpenChannel(c, 0), 0);
    }
    ASSERT_TRUE(servertest::WaitUntil([&] { return !faults.Reasons().empty(); }));
    EXPECT_EQ(faults.Reasons(), std::vector<int>{KVL_DISK_FAULT_NO_USABLE_DRIVE});
    for (int c = 0; c < channels; ++c) {
        EXPECT_TRUE(servertest::WaitUntil([c] {
            int status = -1;
            KvlGetRecordStatus(c, &status);
            return status == rec::KVL_RECORD_STATUS_IDLE;
        })) << "channel " << c << " records nothing";
    }
    for (int c = 0; c < channels; ++c) ASSERT_EQ(KvlCloseChannel(c), 0);
    KvlStopCapture();
    EXPECT_EQ(faults.Reasons().size(), 1u);
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "C")) EXPECT_NE(entry.path().extension(), ".avi");
}

}  // namespace
