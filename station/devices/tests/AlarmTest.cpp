/*
 * Drives the alarm controller from protocol file to wire, checking frames both as plain arrays and
 * over a pseudo serial port. The frame tests call the builder and parser directly. The fixture
 * tests open the controller on a port, play the device's part from the other end, and compare
 * inputs, outputs, event records and fault texts. Replies arrive on a monitor thread, so these
 * tests wait for a reply to be counted before they look at its effect, and they lock what that
 * thread writes. Poll cycles run on the test's own thread with a fake sleep, so hold and retry
 * times are counted in cycles.
 */
#include "AlarmController.h"
#include "PtyPort.h"
#include "Recbase.h"
#include "XmlSettingsFile.h"

#include <gtest/gtest.h>

#include "plat/testing/WaitFor.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

// The load is checked with EXPECT because gtest's ASSERT macros return without a value and cannot
// stand in a function that returns one. After a failed load the test goes on with whatever p
// holds.
AlarmProtocol Generic() {
    AlarmProtocol p;
    EXPECT_TRUE(LoadAlarmProtocol(DVR_SHIPPED_CONFIG "/Alarm", "Generic16", p));
    return p;
}

// Numbers are one-based as on the device, the array is zero-based: On({3, 12}) sets a[2] and
// a[11]. A number outside 1 to kAlarmPoints would write outside the array, since nothing checks it
// here.
std::array<int, kAlarmPoints> On(std::initializer_list<int> outputs) {
    std::array<int, kAlarmPoints> a{};
    for (int n : outputs) a[n - 1] = 1;
    return a;
}

Bytes Frame(const std::array<uint8_t, kAlarmFrameBytes>& f) { return Bytes(f.begin(), f.end()); }

// Collects the event records raised on the port's monitor thread.
struct Records {
    // Guards got, which the monitor thread appends to while the test thread may be reading it.
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::pair<int, int>> got;
    int replies = 0;
    void Add(int cam, int type) {
        std::lock_guard<std::mutex> g(lock);
        got.emplace_back(cam, type);
    }
};

}  // namespace

TEST(AlarmProtocolFile, ShippedProtocolAndRefusedNames) {
    AlarmProtocol p = Generic();
    // The last byte is the checksum over the bytes before it: 0xAA + 0x01 + 0x10 = 0xBB.
    EXPECT_EQ(Frame(p.QryIn.Code), (Bytes{0xAA, 0x01, 0x10, 0, 0, 0, 0, 0xBB}));
    EXPECT_EQ(p.RpyIn.Cmd, 3);
    EXPECT_EQ(p.SetOut.Parity, 8);
    EXPECT_EQ(p.Baudrate, 9600);
    AlarmProtocol q;
    // This name leads back to the very file that loads above, so the refusal comes from the path
    // in the name and not from a file that is absent. The target keeps its default baud rate of 0.
    EXPECT_FALSE(LoadAlarmProtocol(DVR_SHIPPED_CONFIG "/Alarm", "../Alarm/Generic16", q));
    EXPECT_EQ(q.Baudrate, 0);
}

TEST(AlarmFrames, OutputFramesWithChecksum) {
    AlarmFrameLayout s = Generic().SetOut;
    // Outputs 1 to 8 are bits 0 to 7 of the fourth byte, 9 to 16 those of the fifth. Outputs 3 and
    // 12 give 0x04 and 0x08, and the sum 0xAA + 0x01 + 0x20 + 0x04 + 0x08 = 0xD7. With all outputs
    // on the sum is 0x2C9, of which the low byte 0xC9 is kept.
    struct Case { std::array<int, kAlarmPoints> on; Bytes frame; } cases[] = {
        {On({}), {0xAA, 0x01, 0x20, 0, 0, 0, 0, 0xCB}},
        {On({1}), {0xAA, 0x01, 0x20, 0x01, 0, 0, 0, 0xCC}},
        {On({1, 9}), {0xAA, 0x01, 0x20, 0x01, 0x01, 0, 0, 0xCD}},
        {On({3, 12}), {0xAA, 0x01, 0x20, 0x04, 0x08, 0, 0, 0xD7}},
        {On({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), {0xAA, 0x01, 0x20, 0xFF, 0xFF, 0, 0, 0xC9}},
    };
    for (const auto& c : cases) EXPECT_EQ(Frame(BuildAlarmOutputFrame(s, c.on)), c.frame);
    AlarmFrameLayout zero;
    // Positions in a layout count from 1. Addr 3 puts the two output bytes at indexes 2 and 3, and
    // Parity 8 puts the sum 1 + 1 = 2 at index 7.
    zero.Addr = 3;
    zero.Parity = 8;
    EXPECT_EQ(Frame(BuildAlarmOutputFrame(zero, On({1, 9}))), (Bytes{0, 0, 1, 1, 0, 0, 0, 2}));
    zero.Code[2] = 0x80;  // template bits stay
    // The first output byte now lands at index 7, the last of the frame, so output 2 still shows
    // there as 0x02.
    zero.Addr = 8;        // outputs 9..16 would fall outside the frame: skipped
    // Position 0 means no checksum. Were one still written to the last byte, it would replace the
    // output bits there.
    zero.Parity = 0;
    EXPECT_EQ(Frame(BuildAlarmOutputFrame(zero, On({2, 9}))), (Bytes{0, 0, 0x80, 0, 0, 0, 0, 0x02}));
}

TEST(AlarmFrames, ReplyValidation) {
    AlarmFrameLayout r = Generic().RpyIn;
    // A reply is valid when its leading bytes match, the command byte is 0x90 and both input bytes
    // are there. Five bytes are therefore enough, as the second case shows: 0x02 in each input
    // byte is bit 1, so inputs 2 and 10. The trailing bytes are not needed.
    struct Case { Bytes reply; bool valid; std::array<int, kAlarmPoints> inputs; } cases[] = {
        {{0xAA, 0x01, 0x90, 0x01, 0x00, 0, 0, 0}, true, On({1})},
        {{0xAA, 0x01, 0x90, 0x02, 0x02}, true, On({2, 10})},
        {{0xAA, 0x01, 0x91, 0x02, 0x02, 0, 0, 0}, false, {}},  // wrong command byte
        {{0xAA, 0x01, 0x90, 0x02}, false, {}},                 // short: second input byte missing
        {{0xAA, 0x01}, false, {}},
        {{0x13, 0x37, 0x00, 0xFF, 0xFF, 0x55, 0x90, 0x90, 0x90}, false, {}},  // garbage
    };
    for (const auto& c : cases) {
        std::array<int, kAlarmPoints> in{};
        EXPECT_EQ(ParseAlarmReply(r, c.reply.data(), static_cast<int>(c.reply.size()), in), c.valid);
        // For a refused reply just the return value is compared; the contents of the array are
        // left open.
        if (c.valid) {
            EXPECT_EQ(in, c.inputs);
        }
    }
    // With every position 0 and an all-zero reply nothing differs from the template, so a plain
    // comparison of bytes would accept it. The layout itself has to be refused.
    AlarmFrameLayout zeroed;  // a missing protocol accepts nothing
    Bytes noise(19, 0);
    std::array<int, kAlarmPoints> in{};
    EXPECT_FALSE(ParseAlarmReply(zeroed, noise.data(), 19, in));
}

namespace {

struct ControllerFixture : ::testing::Test {
    // Declared before the controller, so it is destroyed after it: the controller's callback
    // writes into it from the monitor thread.
    Records records;
    AlarmController ctl{[this](int c, int t) {
                            records.Add(c, t);
                        },
                        [] { return 4; }};
    void SetUp() override {
        ctl.SetProtocol(Generic());
        ctl.RegisterReceive();
    }
    // Sends one reply and waits until the monitor thread has handled it, as a controller answers
    // one query at a time.
    void Reply(PtyPort& port, const Bytes& bytes) {
        // Taken before the bytes go out. Read afterwards, it could already include this reply, and
        // the wait would run to its limit. Refused replies are counted too, which is why the tests
        // can also send broken ones through here. A failed ASSERT leaves this helper but not the
        // test that called it.
        int seen = ctl.RepliesSeen();
        port.Send(bytes);
        ASSERT_TRUE(plat::testing::WaitFor([&] { return ctl.RepliesSeen() != seen; }, plat::testing::kWaitLimit,
                                           std::chrono::milliseconds(1)))
            << "reply not handled";
    }
};

}  // namespace

TEST_F(ControllerFixture, QueryAndRepliesSwitchInputs) {
    // The pseudo port has to exist before the controller opens the port of that number.
    PtyPort com5(5);
    ASSERT_TRUE(ctl.OpenPort(5, 9600));
    EXPECT_EQ(ctl.CurrentStatus(), AlarmController::Status::NoController);
    ctl.SendQuery();
    EXPECT_EQ(com5.ReadAll(), (Bytes{0xAA, 0x01, 0x10, 0, 0, 0, 0, 0xBB}));

    // Both indexes are zero-based, camera first and then input, so [0][1] is camera 1 on input 2.
    ctl.m_alarmIn[0][1] = 1;   // camera 1 on input 2
    ctl.m_alarmIn[2][9] = 1;   // camera 3 on input 10
    ctl.m_alarmIn[2][1] = 1;   // and on input 2
    ctl.m_alarmIn[3][15] = 1;  // input 16 stays quiet

    Reply(com5, {0xAA, 0x01, 0x91, 0x02, 0x02, 0, 0, 0});  // wrong command byte: ignored
    EXPECT_FALSE(ctl.Answering());
    EXPECT_EQ(ctl.Inputs(), On({}));
    // The fourth byte 0x02 is input 2 and the fifth byte 0x02 is input 10.
    Reply(com5, {0xAA, 0x01, 0x90, 0x02, 0x02, 0, 0, 0});
    ASSERT_TRUE(ctl.Answering());
    EXPECT_EQ(ctl.Inputs(), On({2, 10}));
    {
        std::lock_guard<std::mutex> g(records.lock);
        // One record for each pair of camera and active input: camera 0 for input 2, camera 2 for
        // inputs 2 and 10. Camera 3 waits on input 16, which stays off, and gets none.
        EXPECT_EQ(records.got, (std::vector<std::pair<int, int>>{
                                   {0, KVL_RECORD_ALARM}, {2, KVL_RECORD_ALARM}, {2, KVL_RECORD_ALARM}}));
    }
    EXPECT_EQ(ctl.CurrentStatus(), AlarmController::Status::Connected);
    // The ticks are called by hand, so the silence is counted in cycles and no real time passes.
    for (int i = 0; i < 3; ++i) ctl.WatchdogTick();
    EXPECT_EQ(ctl.CurrentStatus(), AlarmController::Status::NoController) << "three cycles without a reply";
}

TEST_F(ControllerFixture, ShortAndGarbageRepliesChangeNothing) {
    PtyPort com5(5);
    ASSERT_TRUE(ctl.OpenPort(5, 9600));
    ctl.m_alarmIn[0][0] = 1;
    // Input 1 is set in this reply and camera 1 is mapped to it. If the half reply were used, a
    // record would appear below.
    Reply(com5, {0xAA, 0x01, 0x90, 0x01});  // short: the second input byte is missing
    Reply(com5, {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55});
    EXPECT_FALSE(ctl.Answering());
    EXPECT_EQ(ctl.Inputs(), On({}));
    {
        std::lock_guard<std::mutex> g(records.lock);
        EXPECT_TRUE(records.got.empty());
    }
    Reply(com5, {0xAA, 0x01, 0x90, 0x01, 0x00, 0, 0, 0});
    EXPECT_EQ(ctl.Inputs(), On({1}));
    Reply(com5, {0xAA, 0x01, 0x90, 0x00, 0x00, 0, 0, 0});
    EXPECT_EQ(ctl.Inputs(), On({})) << "inputs follow every valid reply";
    std::lock_guard<std::mutex> g(records.lock);
    // The count is still 1 after the second valid reply: an input going off changes the inputs but
    // raises no record.
    EXPECT_EQ(records.got.size(), 1u);
}

TEST_F(ControllerFixture, OpenFailuresReported) {
    // Numbers 0 and 1025 lie just outside the accepted range on either side. Port 9 is a valid
    // number with no device behind it.
    EXPECT_FALSE(ctl.OpenPort(0, 9600));
    EXPECT_FALSE(ctl.OpenPort(1025, 9600));
    EXPECT_FALSE(ctl.OpenPort(9, 9600));  // no such port
    EXPECT_EQ(ctl.CurrentStatus(), AlarmController::Status::PortFailed);
    EXPECT_STREQ(AlarmController::StatusText(ctl.CurrentStatus()), "Com open faild, please change another com port");
    PtyPort com6(6);
    dvr::serial::SerialDevice holder;
    ASSERT_TRUE(holder.Open("COM6"));
    EXPECT_FALSE(ctl.OpenPort(6, 9600)) << "a port in use";
    holder.Close();
    // The device opens but the baud rate is refused. The port must be closed again on that path,
    // or the open with 9600 that follows would find it in use.
    EXPECT_FALSE(ctl.OpenPort(6, 12345)) << "a line the port cannot take";
    EXPECT_FALSE(ctl.PortOpen());
    EXPECT_TRUE(ctl.OpenPort(6, 9600));

    std::array<int, kAlarmCameras> ptz{};
    // -1 stands for a camera without a PTZ port. The values are COM numbers counted from 1, one
    // more than the zero-based setting.
    ptz.fill(-1);
    ptz[2] = 1;  // camera 3's Com_Port 0
    ctl.SetPtzComPorts(ptz);
    EXPECT_TRUE(ctl.IsPtzComPort(1));
    EXPECT_FALSE(ctl.IsPtzComPort(2));
}

// What goes wrong with the controller is said once each: a port that cannot be opened, a
// controller that does not answer, a port that hangs up (an adapter pulled out); and once that
// it answers again. A port that failed or was lost is tried again by the poll cycle.
TEST_F(ControllerFixture, FaultsOfThePortAndTheControllerAreSaidOnceEachAndTheirEndOnce) {
    PtyPort::Dir();  // the test program's port folder, set before the first open
    std::mutex lock;
    std::vector<std::string> said;
    // The sink takes the lock, as does saidNow, which returns a copy so that the checks can run
    // without holding it.
    ctl.Faults().SetSink([&](const std::string& text) {
        std::lock_guard<std::mutex> g(lock);
        said.push_back(text);
    });
    const auto saidNow = [&] {
        std::lock_guard<std::mutex> g(lock);
        return said;
    };
    const auto noSleep = [](int) {};
    const Bytes answer = {0xAA, 0x01, 0x90, 0x00, 0x00, 0, 0, 0};
    // The poll cycle has no port argument and reopens the port from this field, so it is set
    // besides the number passed to OpenPort.
    ctl.m_comPort = 8;
    EXPECT_FALSE(ctl.OpenPort(8, 9600));
    // Twice the retry interval, so that at least one retry falls inside the loop. It fails for the
    // same cause and must add no second text.
    for (int cycle = 0; cycle < 2 * AlarmController::kReopenCycles; ++cycle) ctl.PollCycle(noSleep);
    ASSERT_EQ(saidNow().size(), 1u) << "tried again quietly";
    EXPECT_EQ(saidNow()[0], "alarm controller port COM8 cannot be opened: no such device (" + PtyPort::Dir() +
                                "/COM8); alarm inputs are not watched");

    auto com8 = std::make_unique<PtyPort>(8);  // plugged in
    // One retry interval is the most the controller may need. The loop ends as soon as the port is
    // open, so that the silent cycles counted next start from there.
    for (int cycle = 0; cycle < AlarmController::kReopenCycles && !ctl.PortOpen(); ++cycle) ctl.PollCycle(noSleep);
    ASSERT_TRUE(ctl.PortOpen()) << "opened by the poll cycle";
    // Twice the silence limit: the text has to come once the limit is reached and must not come
    // again in the cycles after it.
    for (int cycle = 0; cycle < 2 * AlarmController::kSilentCycles; ++cycle) ctl.PollCycle(noSleep);
    ASSERT_EQ(saidNow().size(), 2u);
    EXPECT_EQ(saidNow()[1], "alarm controller on COM8 does not answer; alarm inputs are not watched");
    Reply(*com8, answer);
    ctl.PollCycle(noSleep);
    // The second cycle shows that the recovery is not repeated while the controller stays healthy.
    ctl.PollCycle(noSleep);
    ASSERT_EQ(saidNow().size(), 3u);
    EXPECT_EQ(saidNow()[2], "alarm controller on COM8 answers again; alarm inputs are watched");

    // Destroying the port object closes its end, which the monitor thread sees as a hang-up. That
    // happens in its own time, so the test waits for LineLost before it runs the next cycle.
    com8.reset();  // pulled out
    ASSERT_TRUE(plat::testing::WaitFor([&] { return ctl.LineLost(); }, plat::testing::kWaitLimit,
                                       std::chrono::milliseconds(1)))
        << "the hang-up was never noticed";
    // A single cycle after the loss is enough to close the port.
    ctl.PollCycle(noSleep);
    EXPECT_FALSE(ctl.PortOpen());
    // Several retries fail here. They belong to the loss already told, so no "cannot be opened"
    // text joins it.
    for (int cycle = 0; cycle < 3 * AlarmController::kReopenCycles; ++cycle) ctl.PollCycle(noSleep);
    ASSERT_EQ(saidNow().size(), 4u) << saidNow().back();
    EXPECT_EQ(saidNow()[3], "alarm controller port COM8 was lost (the device hung up or vanished); alarm inputs "
                            "are not watched until it is back");
    EXPECT_EQ(ctl.CurrentStatus(), AlarmController::Status::PortFailed);

    com8 = std::make_unique<PtyPort>(8);  // plugged back in
    for (int cycle = 0; cycle < AlarmController::kReopenCycles && !ctl.PortOpen(); ++cycle) ctl.PollCycle(noSleep);
    ASSERT_TRUE(ctl.PortOpen());
    Reply(*com8, answer);
    ctl.PollCycle(noSleep);
    // Reopening the port adds no text of its own; the single new one comes with the first reply.
    ASSERT_EQ(saidNow().size(), 5u);
    EXPECT_EQ(saidNow()[4], "alarm controller on COM8 answers again; alarm inputs are watched");

    ctl.PortReserved(1);
    // Asked twice for the same port, told once.
    ctl.PortReserved(1);
    ASSERT_EQ(saidNow().size(), 6u);
    EXPECT_EQ(saidNow()[5], "alarm controller port COM1 is a camera's PTZ port, so it is not opened; alarm inputs "
                            "are not watched");
}

TEST_F(ControllerFixture, MotionHoldAndManualStop) {
    PtyPort com5(5);
    ASSERT_TRUE(ctl.OpenPort(5, 9600));
    ctl.m_holdTicks = 10;
    // Camera index 1 switches outputs 3 and 12, the bits 0x04 and 0x08 of the two output bytes.
    ctl.m_alarmOut[1][2] = 1;
    ctl.m_alarmOut[1][11] = 1;
    std::vector<int> sleeps;
    auto sleep = [&](int ms) { sleeps.push_back(ms); };

    ctl.RequestCamera(1);
    ctl.PollCycle(sleep);
    // Each cycle sleeps three times, 900 ms in all. Here the lengths are just noted.
    EXPECT_EQ(sleeps, (std::vector<int>{400, 250, 250}));
    Bytes on = {0xAA, 0x01, 0x20, 0x04, 0x08, 0, 0, 0xD7};
    Bytes off = {0xAA, 0x01, 0x20, 0, 0, 0, 0, 0xCB};
    Bytes query = {0xAA, 0x01, 0x10, 0, 0, 0, 0, 0xBB};
    Bytes expect = query;
    expect.insert(expect.end(), on.begin(), on.end());
    expect.insert(expect.end(), on.begin(), on.end());
    EXPECT_EQ(com5.ReadAll(), expect) << "query, then the output frame twice";
    EXPECT_EQ(ctl.Outputs(), On({3, 12}));
    // Cycles 2 to 9 leave the outputs on. With the first cycle that makes nine ticks of the ten
    // held.
    for (int cycle = 2; cycle <= 9; ++cycle) ctl.PollCycle(sleep);
    EXPECT_EQ(ctl.Outputs(), On({3, 12}));
    // Drains what these eight cycles wrote, so that the next read holds the tenth cycle alone.
    com5.ReadAll(50);
    ctl.PollCycle(sleep);  // the 10th tick counting the one that switched it on
    EXPECT_EQ(ctl.Outputs(), On({}));
    expect = query;
    expect.insert(expect.end(), off.begin(), off.end());
    expect.insert(expect.end(), off.begin(), off.end());
    EXPECT_EQ(com5.ReadAll(), expect);

    ctl.m_holdTicks = 0;  // held until stopped by hand
    ctl.RequestCamera(1);
    // Fifteen cycles go well past the ten ticks used above, so a hold of 0 is not simply a short
    // one.
    for (int cycle = 0; cycle < 15; ++cycle) ctl.PollCycle(sleep);
    EXPECT_EQ(ctl.Outputs(), On({3, 12}));
    com5.ReadAll(50);
    ctl.ManualStop(12);
    EXPECT_EQ(ctl.Outputs(), On({3}));
    // Output 0 stands for all outputs. Both stops write at once, without a poll cycle, so the
    // bytes expected below hold no query: each stop's frame twice, 32 bytes in all.
    ctl.ManualStop(0);
    EXPECT_EQ(ctl.Outputs(), On({}));
    Bytes three = {0xAA, 0x01, 0x20, 0x04, 0, 0, 0, 0xCF};
    expect = three;
    expect.insert(expect.end(), three.begin(), three.end());
    expect.insert(expect.end(), off.begin(), off.end());
    expect.insert(expect.end(), off.begin(), off.end());
    EXPECT_EQ(com5.ReadAll(), expect);
}

TEST(AlarmSettings, ShippedFileLoadsEveryCamera) {
    XmlSettingsFile file;
    ASSERT_TRUE(file.Load(DVR_SHIPPED_CONFIG "/Alarm.xml"));
    AlarmController ctl({}, [] { return 24; });
    // A value the shipped file does not hold, so the check below shows that LoadConfig wrote the
    // field.
    ctl.m_holdTicks = -1;
    ctl.LoadConfig(file);
    EXPECT_NE(ctl.m_holdTicks.load(), -1);
    EXPECT_EQ(ctl.m_protocolName, "Generic16");
    // Gets just the folder, so the protocol name must already have been read by LoadConfig.
    EXPECT_TRUE(ctl.LoadProtocol(DVR_SHIPPED_CONFIG "/Alarm"));
    EXPECT_EQ(ctl.m_baudRate.load(), 9600);
}
