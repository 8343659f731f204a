/*
 * Sends PTZ commands for a camera and reads what reaches the pseudo port behind its COM number.
 * The fixture loads the shipped protocols, and each test sets up a camera in the shared state,
 * which the sender looks at when a command is sent. A command passes its checks first, then its
 * port is opened, written and released, so refusals leave no bytes and no fault text, while a port
 * that fails to open is reported. COM indexes count from 0, so index 1 is COM2.
 */
#include "PtyPort.h"
#include "PtzSender.h"
#include "serial/SerialDevice.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <termios.h>

using Bytes = std::vector<uint8_t>;

namespace {

struct SenderFixture : ::testing::Test {
    PtzProtocolTable table;
    std::array<CameraPtzState, kPtzCameras> state;
    int channels = 16;
    // The channel count is asked for through a function. The table and state are declared earlier,
    // so they exist before the sender and outlive it.
    PtzSender sender{table, state, [this] { return channels; }};

    void SetUp() override {
        table.Load(DVR_SHIPPED_CONFIG "/ptz");
        // An unknown name gives 0, so this stops each test at once if the shipped protocol was not
        // found.
        ASSERT_GE(table.IndexOf("D-Dome"), 1);
    }
    // Pan and tilt speeds differ, so a frame shows which of the two was used.
    void Camera(int cam, int com, int sendTimes, const char* protocol = "D-Dome") {
        state[cam].protocolIndex = table.IndexOf(protocol);
        state[cam].comIndex = com;
        state[cam].baudRate = 2400;
        state[cam].address = 1;
        state[cam].sendTimes = sendTimes;
        state[cam].panSpeed = 0x30;
        state[cam].tiltSpeed = 0x20;
    }
};

// Up carries the tilt speed 0x20, and the last byte is 0x01 + 0x08 + 0x20 = 0x29.
const Bytes kUp = {0xFF, 0x01, 0x00, 0x08, 0x00, 0x20, 0x29};

Bytes Times(const Bytes& b, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace

TEST_F(SenderFixture, FrameWrittenOnceOrTwiceOnCameraPort) {
    PtyPort com2(2);
    // The setting is held between 1 and 2: 0 and -3 still send once, 5 sends twice.
    struct Case { int sendTimes; int copies; } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {5, 2}};
    for (const auto& c : cases) {
        Camera(3, 1, c.sendTimes);  // COM index 1 is COM2
        EXPECT_TRUE(sender.SendPtzCommand(3, Up));
        EXPECT_EQ(com2.ReadAll(), Times(kUp, c.copies)) << c.sendTimes;
    }
    termios tio{};
    ASSERT_EQ(::tcgetattr(com2.SlaveFd(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B2400)) << "the camera's baud rate, not the file's";
}

TEST_F(SenderFixture, NothingSentWhenRefused) {
    PtyPort com1(1);
    Camera(0, 0, 1);
    state[0].protocolIndex = 0;  // NONE
    EXPECT_FALSE(sender.SendPtzCommand(0, Up));
    Camera(0, 0, 1);
    EXPECT_FALSE(sender.SendPtzCommand(-1, Up));
    // Channels count from 0, so with 16 of them 15 is the last valid one.
    EXPECT_FALSE(sender.SendPtzCommand(channels, Up)) << "a channel equal to the channel count";
    EXPECT_FALSE(sender.SendPtzCommand(0, 55));
    EXPECT_FALSE(sender.SendNetworkCommand(0, Set)) << "presets never come as plain requests";
    EXPECT_FALSE(sender.SendNetworkCommand(0, 40));
    EXPECT_FALSE(sender.SendNetworkCommand(16, Up));
    // The reverse of the check above: a movement is refused as a preset command.
    EXPECT_FALSE(sender.SendPresetCommand(0, Up, 5, 0));
    EXPECT_FALSE(sender.TestPtzCommand(Up, {0, 0, 2400, 1, 2, 0x30, 0x20})) << "test on NONE";
    EXPECT_FALSE(sender.TestPtzCommand(Up, {-1, 0, 2400, 1, 2, 0x30, 0x20}));
    // One read after all the refusals covers them together, since they would all have written to
    // COM1.
    EXPECT_EQ(com1.ReadAll(50), Bytes{});

    // The same port and camera work for a permitted command, so the silence before came from the
    // refusals and not from the setup.
    EXPECT_TRUE(sender.SendNetworkCommand(0, Up));
    EXPECT_EQ(com1.ReadAll(), kUp);
}

TEST_F(SenderFixture, PresetCommandsOnlyForSpeedDomes) {
    PtyPort com1(1);
    Camera(0, 0, 1);
    EXPECT_TRUE(sender.SendPresetCommand(0, Call, 5, 0));
    EXPECT_EQ(com1.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x07, 0x00, 0x05, 0x0D}));
    // IndexOf counts from 1 and At from 0, hence the subtraction.
    table.At(table.IndexOf("D-Dome") - 1).SpeedDome = 0;
    EXPECT_FALSE(sender.SendPresetCommand(0, Call, 5, 0));
    EXPECT_EQ(com1.ReadAll(50), Bytes{});
}

// A command that cannot go out is dropped, and its port's fault is said once, not with every
// press of the pad; once the port takes commands again, that is said once too.
TEST_F(SenderFixture, OpenFailuresDropTheCommandAndAreSaidOnce) {
    PtyPort::Dir();  // the test program's port folder, set before the first open
    std::vector<std::string> said;
    sender.Faults().SetSink([&](const std::string& text) { said.push_back(text); });
    Camera(0, 6, 1);  // COM7: no such port
    EXPECT_FALSE(sender.SendPtzCommand(0, Up));
    // The second failure has the same cause on the same port and adds no text.
    EXPECT_FALSE(sender.SendPtzCommand(0, UpStop));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "PTZ port COM7 cannot be opened: no such device (" + PtyPort::Dir() +
                           "/COM7); PTZ commands on it are not sent");

    PtyPort com1(1);
    Camera(0, 0, 2);
    {
        // Holds the port to the end of this block; its destructor frees it for the commands below.
        dvr::serial::SerialDevice holder;  // another command (or the alarm port) holds COM1
        ASSERT_TRUE(holder.Open("COM1"));
        EXPECT_FALSE(sender.SendPtzCommand(0, Up));
        EXPECT_FALSE(sender.SendPtzCommand(0, Up));
    }
    ASSERT_EQ(said.size(), 2u);
    // Compares just the beginning of the text; what follows it is left open.
    EXPECT_EQ(said[1].rfind("PTZ port COM1 cannot be opened: in use by another program", 0), 0u) << said[1];
    EXPECT_EQ(com1.ReadAll(50), Bytes{});
    EXPECT_TRUE(sender.SendPtzCommand(0, Up)) << "free again";
    EXPECT_TRUE(sender.SendPtzCommand(0, UpStop));
    // Two commands, each sent twice, make four frames of 7 bytes.
    EXPECT_EQ(com1.ReadAll().size(), 4 * kUp.size());
    // Both commands went out, but the recovery was said with the first alone. COM7's fault is not
    // ended by it: the text names COM1.
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[2], "PTZ port COM1 takes PTZ commands again");
    EXPECT_FALSE(sender.SendPtzCommand(0, Up + 100));
    EXPECT_EQ(said.size(), 3u) << "a command refused before any port is opened says nothing";
}

TEST_F(SenderFixture, CodeLenZeroOpensAndClosesOnly) {
    PtyPort com1(1);
    Camera(0, 0, 2);
    table.At(table.IndexOf("D-Dome") - 1).CodeLen = 0;
    // An empty frame counts as sent: the result tells that the port could be opened, not that
    // bytes went out.
    EXPECT_TRUE(sender.SendPtzCommand(0, Up));
    EXPECT_EQ(com1.ReadAll(50), Bytes{});
}

TEST_F(SenderFixture, TestButtonUsesPageValues) {
    PtyPort com3(3);
    // No camera is set up in this test, so protocol, port and speeds can come from these values
    // alone. COM index 2 is COM3.
    PtzSendValues v{table.IndexOf("D-Dome"), 2, PtzSender::BaudForSelection(3, 9600), 2, 1, 0x30, 0x20};
    EXPECT_EQ(v.baudRate, 19200);
    // A selection of -1 means none was made, and the second argument is used instead.
    EXPECT_EQ(PtzSender::BaudForSelection(-1, 4800), 4800);
    EXPECT_TRUE(sender.TestPtzCommand(Right, v));
    // Address 2 and the pan speed show up in the frame: 0x02 + 0x02 + 0x30 = 0x34.
    EXPECT_EQ(com3.ReadAll(), (Bytes{0xFF, 0x02, 0x00, 0x02, 0x30, 0x00, 0x34}));
}
