#pragma once

#include "DeviceFaults.h"
#include "PtzProtocolTable.h"

#include <array>
#include <atomic>
#include <functional>

constexpr int kPtzCameras = 24;

struct PresetPoint {
    std::atomic<int> inUse{0};
    std::atomic<int> inTour{0};
    std::atomic<int> stayTime{10};
    std::atomic<int> linkedInput{-1};
};

// The applied PTZ values of one camera. The GUI thread writes them; the cruise thread and the
// engine's connection threads read them, one value at a time.
struct CameraPtzState {
    std::atomic<int> protocolIndex{0};  // 0 "NONE", else 1-based into the table
    std::atomic<int> comIndex{0};       // 0-based: port COM(index + 1)
    std::atomic<int> baudRate{9600};
    std::atomic<int> address{0};
    std::atomic<int> sendTimes{1};
    std::atomic<int> panSpeed{0};
    std::atomic<int> tiltSpeed{0};
    std::array<PresetPoint, 33> presets{};  // 1..32
    std::atomic<int> tour{0};
};

// Values of one send, copied at its start.
struct PtzSendValues {
    int protocolIndex = 0;
    int comIndex = 0;
    int baudRate = 9600;
    int address = 0;
    int sendTimes = 1;
    int panSpeed = 0;
    int tiltSpeed = 0;
};

// Turns command numbers into frames and writes them: one open, write and close per command on
// the calling thread, no queue and no lock.
class PtzSender {
public:
    PtzSender(const PtzProtocolTable& table, std::array<CameraPtzState, kPtzCameras>& state,
              std::function<int()> channelCount)
        : m_table(table), m_state(state), m_channelCount(std::move(channelCount)) {}

    // Plain commands 0..37; false when nothing was sent.
    bool SendPtzCommand(int camera, int command);
    // A network viewer's request: channels below the channel count, commands 0..37 only (the
    // preset commands carry a preset number, which a plain request has not).
    bool SendNetworkCommand(int channel, int command);
    // Set, Delete and Call, speed domes only.
    bool SendPresetCommand(int camera, int command, int preset, int second);
    // The settings page's test buttons, with the page's (unsaved) values.
    bool TestPtzCommand(int command, const PtzSendValues& values);

    // The baud list of the settings page: entries 0..3; other selections keep fallback.
    static int BaudForSelection(int selection, int fallback);

    // A port that cannot be opened or takes no bytes is said once (and once when it works
    // again): the command itself is dropped, as the operator's pad gives no answer.
    DeviceFaults& Faults() { return m_faults; }

private:
    PtzSendValues Copy(int camera) const;
    bool Send(const PtzSendValues& v, int command, int value1, int value2, bool presetCommand);

    const PtzProtocolTable& m_table;
    std::array<CameraPtzState, kPtzCameras>& m_state;
    std::function<int()> m_channelCount;
    DeviceFaults m_faults;
};
