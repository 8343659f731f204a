// Capture that cannot start its threads is an error the caller sees and a fault the log hears
// of, and it can be tried again once threads can be made.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DiskFaultLog.h"
#include "EngineFixture.h"
#include "plat/testing/ThreadsCannotStart.h"
#include "plat/testing/WaitFor.h"

namespace {

using enginetest::Board;
using enginetest::DiskFaultLog;
using enginetest::EngineTest;
using plat::testing::kSanitized;
using plat::testing::ThreadsCannotStart;

// Checks the condition every 5 ms and gives up at kWaitLimit, so a result of false means it did
// not come true in time.
bool WaitUntil(const std::function<bool()>& condition) {
    return plat::testing::WaitFor(condition, plat::testing::kWaitLimit, std::chrono::milliseconds(5));
}

// A 352 x 288 picture in 4:2:0 takes 101,376 luma and 50,688 chroma bytes, 152,064 in all. A
// failed call marks the test as failed, but the buffer is still returned.
std::vector<uint8_t> Picture(int channel) {
    std::vector<uint8_t> picture(352 * 288 * 3 / 2);
    EXPECT_EQ(KvlGetYUVData(channel, picture.data()), 0);
    return picture;
}

TEST_F(EngineTest, CaptureAndChannelsThatCannotStartTheirThreadsAreErrorsAndReported) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve the address space themselves";
    Init({Board(1, 2, 4), Board(1, 2, 4)});
    DiskFaultLog log(KVL_LOG_CAPTURE_FAULT);
    ASSERT_EQ(KvlRegisterLogCallBack(&DiskFaultLog::OnLog, &log), 0);
    log.faults.reserve(16);  // no allocation on the log thread while the cap holds
    testing::internal::CaptureStderr();
    int started = 0;
    int opened = 0;
    int checking = 0;
    {
        // The cap lasts only for this block. The three results are kept in plain ints and compared
        // after it ends, when threads can be made again.
        ThreadsCannotStart cap;
        ASSERT_TRUE(cap.Capped());
        started = KvlStartCapture();
        opened = KvlOpenChannel(2, 0);
        checking = KvlStartDiskCheck();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(started, KVL_ERR_START_CAPTURE);
    EXPECT_EQ(opened, KVL_ERR_OPEN_CHANNEL);
    // A disk check that cannot start is told by its return value and a line on standard error. It
    // adds no entry to the expected capture faults.
    EXPECT_EQ(checking, KVL_ERR_NO_MEMORY);
    EXPECT_NE(said.find("storage: the disk check cannot start its thread"), std::string::npos) << said;
    // Both boards are listed because the failure of the first does not keep the second from being
    // tried. Faults number boards and cameras from 1, so channel 2 is reported as 3.
    const std::vector<std::pair<int, int>> expected = {{KVL_CAPTURE_FAULT_BOARD_NOT_STARTED, 1},
                                                       {KVL_CAPTURE_FAULT_BOARD_NOT_STARTED, 2},
                                                       {KVL_CAPTURE_FAULT_CHANNEL_NOT_OPENED, 3}};
    // Faults arrive on the log thread, so the test waits for the third one before it compares.
    // Comparing whole lists then also checks the order and that nothing extra came.
    EXPECT_TRUE(WaitUntil([&] { return log.Faults().size() >= expected.size(); }));
    EXPECT_EQ(log.Faults(), expected);
    EXPECT_NE(said.find("capture board 1: its frame thread cannot start"), std::string::npos) << said;
    EXPECT_NE(said.find("capture board 2: its frame thread cannot start"), std::string::npos) << said;
    EXPECT_NE(said.find("camera 3: its capture thread cannot start; it records nothing"), std::string::npos) << said;

    // Nothing was taken from the boards meanwhile; tried again, capture starts and pictures flow.
    const std::vector<uint8_t> before = Picture(0);
    ASSERT_EQ(KvlStartCapture(), 0);
    ASSERT_EQ(KvlOpenChannel(2, 0), 0);
    ASSERT_EQ(KvlStartDiskCheck(), 0);
    EXPECT_TRUE(WaitUntil([&] { return Picture(0) != before; })) << "the pictures change once capture runs";
    EXPECT_EQ(log.Faults().size(), expected.size()) << "a start that succeeds reports nothing";
    EXPECT_EQ(KvlCloseChannel(2), 0);
    EXPECT_EQ(KvlStopDiskCheck(), 0);
    EXPECT_EQ(KvlStopCapture(), 0);
}

}  // namespace
