// Every code of both shipped dome files, sent through a real pseudo-terminal and compared with
// the frame the public D and P dome protocols define for that key.
#include "PtyPort.h"
#include "PtzSender.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

// Lens actions: the two protocols keep them in different bits.
enum Lens : uint8_t { NoLens = 0, FocusNear = 1, FocusFar = 2, IrisOpen = 4, IrisClose = 8 };

// The motion byte (command 2 in D, data 2 in P) has the same bits in both protocols.
constexpr uint8_t kRight = 0x02, kLeft = 0x04, kUp = 0x08, kDown = 0x10, kTele = 0x20, kWide = 0x40;
// Extended commands, also in the motion byte; their argument goes in the last data byte.
constexpr uint8_t kSetPreset = 0x03, kClearPreset = 0x05, kGotoPreset = 0x07, kSetAux = 0x09,
                  kClearAux = 0x0B;

constexpr int kAddress = 1, kPan = 0x30, kTilt = 0x20, kPreset = 5;

struct Action {
    uint8_t lens = NoLens;
    uint8_t motion = 0;
    uint8_t data1 = 0;  // pan speed, or 0
    uint8_t data2 = 0;  // tilt speed, preset or auxiliary number, or 0
};

// D: FF, address, command 1, command 2, data 1, data 2, sum of bytes 2..6 modulo 256.
Bytes DFrame(const Action& a) {
    const uint8_t cmd1 = (a.lens & FocusNear ? 0x01 : 0) | (a.lens & IrisOpen ? 0x02 : 0) |
                         (a.lens & IrisClose ? 0x04 : 0);
    const uint8_t cmd2 = a.motion | (a.lens & FocusFar ? 0x80 : 0);
    Bytes f = {0xFF, kAddress, cmd1, cmd2, a.data1, a.data2, 0};
    f[6] = static_cast<uint8_t>(f[1] + f[2] + f[3] + f[4] + f[5]);
    return f;
}

// P: A0, address, data 1-4, AF, exclusive or of bytes 1..7. Data 2 bit 7 is always 0.
Bytes PFrame(const Action& a) {
    const uint8_t d1 = (a.lens & FocusFar ? 0x01 : 0) | (a.lens & FocusNear ? 0x02 : 0) |
                       (a.lens & IrisOpen ? 0x04 : 0) | (a.lens & IrisClose ? 0x08 : 0);
    Bytes f = {0xA0, kAddress, d1, a.motion, a.data1, a.data2, 0xAF, 0};
    for (int i = 0; i < 7; ++i) f[7] ^= f[i];
    return f;
}

struct Row {
    const char* name;
    int command;
    Action action;
};

// Diagonals carry fixed speeds in the files; only the four straight moves take the camera's.
const Row kRows[] = {
    {"LeftUp", LeftUp, {NoLens, kLeft | kUp, 0x20, 0x20}},
    {"LeftUpStop", LeftUpStop, {}},
    {"Up", Up, {NoLens, kUp, 0, kTilt}},
    {"UpStop", UpStop, {NoLens, 0, 0, kTilt}},
    {"RightUp", RightUp, {NoLens, kRight | kUp, 0x20, 0x20}},
    {"RightUpStop", RightUpStop, {}},
    {"Left", Left, {NoLens, kLeft, kPan, 0}},
    {"LeftStop", LeftStop, {NoLens, 0, kPan, 0}},
    {"Right", Right, {NoLens, kRight, kPan, 0}},
    {"RightStop", RightStop, {NoLens, 0, kPan, 0}},
    {"LeftDown", LeftDown, {NoLens, kLeft | kDown, 0x20, 0x20}},
    {"LeftDownStop", LeftDownStop, {}},
    {"Down", Down, {NoLens, kDown, 0, kTilt}},
    {"DownStop", DownStop, {NoLens, 0, 0, kTilt}},
    {"RightDown", RightDown, {NoLens, kRight | kDown, 0x20, 0x20}},
    {"RightDownStop", RightDownStop, {}},
    {"ZoomIn", ZoomIn, {NoLens, kTele}},
    {"ZoomInStop", ZoomInStop, {}},
    {"LensIn (iris +)", LensIn, {IrisOpen}},
    {"LensInStop", LensInStop, {}},
    {"FocusIn (focus +)", FocusIn, {FocusNear}},
    {"FocusInStop", FocusInStop, {}},
    {"ZoomOut", ZoomOut, {NoLens, kWide}},
    {"ZoomOutStop", ZoomOutStop, {}},
    {"LensOut (iris -)", LensOut, {IrisClose}},
    {"LensOutStop", LensOutStop, {}},
    {"FocusOut (focus -)", FocusOut, {FocusFar}},
    {"FocusOutStop", FocusOutStop, {}},
    {"Auto (preset 99 starts the scan)", Auto, {NoLens, kGotoPreset, 0, 99}},
    {"AutoStop (preset 96 stops it)", AutoStop, {NoLens, kGotoPreset, 0, 96}},
    {"Wiper (auxiliary 1 on)", Wiper, {NoLens, kSetAux, 0, 1}},
    {"WiperStop (auxiliary 1 off)", WiperStop, {NoLens, kClearAux, 0, 1}},
    {"Lamp (auxiliary 2 on)", Lamp, {NoLens, kSetAux, 0, 2}},
    {"LampStop (auxiliary 2 off)", LampStop, {NoLens, kClearAux, 0, 2}},
    {"Enter (preset 95 opens the menu)", Enter, {NoLens, kGotoPreset, 0, 95}},
    {"EnterStop", EnterStop, {}},
    {"Quit (preset 96)", Quit, {NoLens, kGotoPreset, 0, 96}},
    {"QuitStop", QuitStop, {}},
    {"Set", Set, {NoLens, kSetPreset, 0, kPreset}},
    {"Delete", Delete, {NoLens, kClearPreset, 0, kPreset}},
    {"Call", Call, {NoLens, kGotoPreset, 0, kPreset}},
};

class PtzWireTable : public ::testing::TestWithParam<const char*> {
protected:
    PtzProtocolTable table;
    std::array<CameraPtzState, kPtzCameras> state;
    PtzSender sender{table, state, [] { return 16; }};
};

TEST_P(PtzWireTable, EveryCodeOfTheShippedFileIsTheProtocolsFrame) {
    const std::string protocol = GetParam();
    table.Load(DVR_SHIPPED_CONFIG "/ptz");
    ASSERT_GE(table.IndexOf(protocol), 1);
    PtyPort com4(4);
    CameraPtzState& cam = state[2];
    cam.protocolIndex = table.IndexOf(protocol);
    cam.comIndex = 3;
    cam.baudRate = 2400;
    cam.address = kAddress;
    cam.sendTimes = 1;
    cam.panSpeed = kPan;
    cam.tiltSpeed = kTilt;
    for (const Row& row : kRows) {
        const bool preset = row.command >= Set;
        const bool sent = preset ? sender.SendPresetCommand(2, row.command, kPreset, 0)
                                 : sender.SendPtzCommand(2, row.command);
        ASSERT_TRUE(sent) << row.name;
        EXPECT_EQ(com4.ReadAll(), protocol == "D-Dome" ? DFrame(row.action) : PFrame(row.action))
            << protocol << " " << row.name;
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedDomes, PtzWireTable, ::testing::Values("D-Dome", "P-Dome"),
                         [](const auto& info) { return std::string(info.param).substr(0, 1); });

}  // namespace
