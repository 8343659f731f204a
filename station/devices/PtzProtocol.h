#pragma once

#include <array>
#include <cstdint>
#include <string>

// Command numbers: the index of a code slot of a protocol. Press codes are even, the stop code
// of a key is the odd number after it.
enum PtzCommand : int {
    LeftUp = 0, LeftUpStop, Up, UpStop, RightUp, RightUpStop, Left, LeftStop, Right, RightStop,
    LeftDown, LeftDownStop, Down, DownStop, RightDown, RightDownStop, ZoomIn, ZoomInStop,
    LensIn, LensInStop, FocusIn, FocusInStop, ZoomOut, ZoomOutStop, LensOut, LensOutStop,
    FocusOut, FocusOutStop, Auto, AutoStop, Wiper, WiperStop, Lamp, LampStop, Enter, EnterStop,
    Quit, QuitStop,
    Set = 50, Delete = 51, Call = 52, PresetPair = 53,
};

constexpr int kPtzCommandSlots = 55;
constexpr int kPtzCodeBytes = 32;
constexpr int kPtzFrameBytes = 64;
constexpr int kPtzMaxProtocols = 32;
constexpr int kPtzMaxSpecialPresets = 16;

struct SpecialPreset {
    int number = -1;
    std::string name;
};

struct PtzSpeedField {
    int position = -1;  // 1-based byte
    int firstBit = 0;
    int endBit = 7;     // exclusive
};

struct PtzChecksumStep {
    int method = -1;  // 0 sum, 1 exclusive or
    int target = 0;
    int first = 0;
    int last = 0;
};

// One command set read from a "Ptz_*.xml" file.
struct PtzProtocol {
    std::string Name;
    int SpeedDome = 0;
    int BaudRate = 9600;
    int Parity = 0;
    int DataBits = 8;
    int StopBits = 0;
    int CodeLen = 0;
    int addressMethod = 0;
    std::array<std::array<int, 2>, 4> addressPos{};
    std::array<PtzChecksumStep, 4> checksum{};
    PtzSpeedField pan;
    PtzSpeedField tilt;
    int defaultSpeed = 0;
    std::array<std::array<uint8_t, kPtzCodeBytes>, kPtzCommandSlots> codes{};
    int setPos = 0;
    int deletePos = 0;
    int callPos = 0;
    std::array<int, 2> pairPos{};  // nothing loads these
    int menuPreset = 0;
    int specialCount = 0;
    std::array<SpecialPreset, 32> special{};

    // Builds the frame of command into frame[0..CodeLen-1] (the caller zero-fills its 64 bytes);
    // returns CodeLen, or 0 for a command outside 0..54.
    int BuildCommand(uint8_t* frame, int command, int address, int value1, int value2) const;
};
