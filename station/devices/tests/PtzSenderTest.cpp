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
    PtzSender sender{table, state, [this] { return channels; }};

    void SetUp() override {
        table.Load(DVR_SHIPPED_CONFIG "/ptz");
        ASSERT_GE(table.IndexOf("D-Dome"), 1);
    }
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

const Bytes kUp = {0xFF, 0x01, 0x00, 0x08, 0x00, 0x20, 0x29};

Bytes Times(const Bytes& b, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace

TEST_F(SenderFixture, FrameWrittenOnceOrTwiceOnCameraPort) {
    PtyPort com2(2);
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
    EXPECT_FALSE(sender.SendPtzCommand(channels, Up)) << "a channel equal to the channel count";
    EXPECT_FALSE(sender.SendPtzCommand(0, 55));
    EXPECT_FALSE(sender.SendNetworkCommand(0, Set)) << "presets never come as plain requests";
    EXPECT_FALSE(sender.SendNetworkCommand(0, 40));
    EXPECT_FALSE(sender.SendNetworkCommand(16, Up));
    EXPECT_FALSE(sender.SendPresetCommand(0, Up, 5, 0));
    EXPECT_FALSE(sender.TestPtzCommand(Up, {0, 0, 2400, 1, 2, 0x30, 0x20})) << "test on NONE";
    EXPECT_FALSE(sender.TestPtzCommand(Up, {-1, 0, 2400, 1, 2, 0x30, 0x20}));
    EXPECT_EQ(com1.ReadAll(50), Bytes{});

    EXPECT_TRUE(sender.SendNetworkCommand(0, Up));
    EXPECT_EQ(com1.ReadAll(), kUp);
}

TEST_F(SenderFixture, PresetCommandsOnlyForSpeedDomes) {
    PtyPort com1(1);
    Camera(0, 0, 1);
    EXPECT_TRUE(sender.SendPresetCommand(0, Call, 5, 0));
    EXPECT_EQ(com1.ReadAll(), (Bytes{0xFF, 0x01, 0x00, 0x07, 0x00, 0x05, 0x0D}));
    table.At(table.IndexOf("D-Dome") - 1).SpeedDome = 0;
    EXPECT_FALSE(sender.SendPresetCommand(0, Call, 5, 0));
    EXPECT_EQ(com1.ReadAll(50), Bytes{});
}

TEST_F(SenderFixture, OpenFailuresDropTheCommand) {
    Camera(0, 6, 1);  // COM7: no such port
    EXPECT_FALSE(sender.SendPtzCommand(0, Up));

    PtyPort com1(1);
    Camera(0, 0, 2);
    {
        dvr::serial::SerialDevice holder;  // another command (or the alarm port) holds COM1
        ASSERT_TRUE(holder.Open("COM1"));
        EXPECT_FALSE(sender.SendPtzCommand(0, Up));
    }
    EXPECT_EQ(com1.ReadAll(50), Bytes{});
    EXPECT_TRUE(sender.SendPtzCommand(0, Up)) << "free again";
    EXPECT_EQ(com1.ReadAll(), Times(kUp, 2));
}

TEST_F(SenderFixture, CodeLenZeroOpensAndClosesOnly) {
    PtyPort com1(1);
    Camera(0, 0, 2);
    table.At(table.IndexOf("D-Dome") - 1).CodeLen = 0;
    EXPECT_TRUE(sender.SendPtzCommand(0, Up));
    EXPECT_EQ(com1.ReadAll(50), Bytes{});
}

TEST_F(SenderFixture, TestButtonUsesPageValues) {
    PtyPort com3(3);
    PtzSendValues v{table.IndexOf("D-Dome"), 2, PtzSender::BaudForSelection(3, 9600), 2, 1, 0x30, 0x20};
    EXPECT_EQ(v.baudRate, 19200);
    EXPECT_EQ(PtzSender::BaudForSelection(-1, 4800), 4800);
    EXPECT_TRUE(sender.TestPtzCommand(Right, v));
    EXPECT_EQ(com3.ReadAll(), (Bytes{0xFF, 0x02, 0x00, 0x02, 0x30, 0x00, 0x34}));
}
