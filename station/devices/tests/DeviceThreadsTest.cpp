/*
 * Runs the alarm poll thread, the cruise thread and the serial port class against pseudo ports and
 * checks the bytes that come out. Both threads take their sleep as a function, so the tests
 * replace it with one that returns at once and count or record the calls. Results are compared
 * after Stop, when the thread no longer adds to them. The port class test walks through its life:
 * unused, opened twice, notified, written to, closed.
 */
#include "AlarmController.h"
#include "CnComm.h"
#include "DeviceThreads.h"
#include "PtyPort.h"
#include "PtzTour.h"

#include <gtest/gtest.h>

#include "plat/testing/WaitFor.h"

#include <atomic>
#include <mutex>
#include <vector>

using Bytes = std::vector<uint8_t>;

TEST(DeviceThreads, AlarmThreadPollsAndSwitchesAllOffAtExit) {
    PtyPort com7(7);
    AlarmController ctl({}, [] { return 4; });
    AlarmProtocol p;
    ASSERT_TRUE(LoadAlarmProtocol(DVR_SHIPPED_CONFIG "/Alarm", "Generic16", p));
    ctl.SetProtocol(p);
    ASSERT_TRUE(ctl.OpenPort(7, 9600));
    ctl.m_alarmOut[0][0] = 1;
    // A hold of 0 keeps the output on until it is switched off by hand, so the output found off at
    // the end was switched off by the thread's exit and not by a hold that ran out.
    ctl.m_holdTicks = 0;
    ctl.RequestCamera(0);
    std::atomic<int> sleeps{0};
    std::vector<AlarmController::Status> statuses;
    // Filled from the poll thread without a lock, and read below after Stop.
    ctl.statusSink = [&](AlarmController::Status s) { statuses.push_back(s); };
    AlarmPollThread thread;
    thread.Start(ctl, [&](int) { ++sleeps; std::this_thread::yield(); });
    // Thirty sleeps are ten whole cycles of three sleeps each.
    EXPECT_TRUE(plat::testing::WaitFor([&] { return sleeps >= 30; }, plat::testing::kWaitLimit));
    thread.Stop();
    EXPECT_EQ(sleeps % 3, 0) << "a stop ends the running cycle first";
    EXPECT_EQ(ctl.Outputs()[0], 0);
    Bytes all = com7.ReadAll();
    ASSERT_GE(all.size(), 16u);
    Bytes off = {0xAA, 0x01, 0x20, 0, 0, 0, 0, 0xCB};
    // The last 16 bytes are the frame with all outputs off, sent twice as with every change of the
    // outputs.
    EXPECT_EQ(Bytes(all.end() - 16, all.end() - 8), off);
    EXPECT_EQ(Bytes(all.end() - 8, all.end()), off);
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses[0], AlarmController::Status::NoController);
}

TEST(DeviceThreads, CruiseThreadCallsThroughTheSender) {
    PtyPort com8(8);
    PtzProtocolTable table;
    table.Load(DVR_SHIPPED_CONFIG "/ptz");
    std::array<CameraPtzState, kPtzCameras> state;
    PtzSender sender(table, state, [] { return 1; });
    auto& s = state[0];
    s.protocolIndex = table.IndexOf("D-Dome");
    // Zero-based, so 7 is COM8.
    s.comIndex = 7;
    s.address = 1;
    // The one preset in use and in tour, so the tour comes back to it after each stay and every
    // call gives the same frame.
    s.presets[5].inUse = 1, s.presets[5].inTour = 1, s.presets[5].stayTime = 1000;
    s.tour = 1;
    std::atomic<int> calls{0};
    PtzTour tour(table, state, [] { return 1; }, [&](int cam, int preset) {
        sender.SendPresetCommand(cam, Call, preset, 0);
        ++calls;
    });
    std::mutex m;
    std::vector<int> sleeps;
    PtzCruiseThread thread;
    thread.Start(tour, [&](int ms) {
        std::lock_guard<std::mutex> g(m);
        sleeps.push_back(ms);
    });
    EXPECT_TRUE(plat::testing::WaitFor([&] { return calls != 0; }, plat::testing::kWaitLimit));
    thread.Stop();
    // The fake sleep does not wait, so further stays may have passed before the stop.
    Bytes call = {0xFF, 0x01, 0x00, 0x07, 0x00, 0x05, 0x0D}, expect;
    // As many frames as calls were counted. Each ends in the sum 0x01 + 0x07 + 0x05 = 0x0D.
    for (int i = 0; i < calls; ++i) expect.insert(expect.end(), call.begin(), call.end());
    EXPECT_EQ(com8.ReadAll(), expect);
    std::lock_guard<std::mutex> g(m);
    ASSERT_GE(sleeps.size(), 2u);
    // The first sleep comes before the first tick and has the tour's initial length.
    EXPECT_EQ(sleeps[0], 1000);
}

namespace {
// Receives the notification through a plain function pointer, so the object travels as the user
// pointer. The count goes up after the read, so a test that sees it knows the bytes were taken.
struct Counter {
    std::atomic<int> notified{0};
    cnComm* comm = nullptr;
    static void OnReceive(void* user, int value) {
        auto* self = static_cast<Counter*>(user);
        EXPECT_EQ(value, 0);
        uint8_t buf[8];
        self->comm->Read(buf, sizeof buf);
        ++self->notified;
    }
};
}  // namespace

TEST(CnComm, ReopenCloseAndNotify) {
    PtyPort com9(9);
    cnComm comm;
    comm.Close();  // never opened: nothing
    EXPECT_FALSE(comm.SetupPort());
    Counter counter;
    counter.comm = &comm;
    // A null callback is refused with 0, a real one is accepted with 1.
    EXPECT_EQ(comm.SetNotifyCallback(nullptr, &counter), 0);
    EXPECT_EQ(comm.SetNotifyCallback(&Counter::OnReceive, &counter), 1);
    // The Windows device form of the name; it reaches the same pseudo port as COM9.
    comm.SetPortName("\\\\.\\COM9");
    ASSERT_TRUE(comm.Open());
    ASSERT_TRUE(comm.Open()) << "opening an open port closes it and its monitor first";
    ASSERT_TRUE(comm.SetupPort());
    ASSERT_TRUE(comm.SetState(9600, 8, 0, 0));
    com9.Send({1, 2, 3});
    // Waits for at least one notification and not for an exact number, as three bytes may arrive
    // in one piece or in several.
    EXPECT_TRUE(plat::testing::WaitFor([&] { return counter.notified != 0; }, plat::testing::kWaitLimit));
    uint8_t frame[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    comm.Write(frame, 8);
    comm.Write(frame, 8);
    Bytes twice(frame, frame + 8);
    twice.insert(twice.end(), frame, frame + 8);
    EXPECT_EQ(com9.ReadAll(), twice);
    comm.Close();
    EXPECT_FALSE(comm.IsOpen());
    uint8_t buf[4];
    // Reading a closed port gives 0 bytes and does not block.
    EXPECT_EQ(comm.Read(buf, 4), 0);
}
