#pragma once

#include "PtzSender.h"

#include <array>
#include <functional>

// The preset tour: one tick a second; each touring camera holds a tour preset for its stay time,
// then calls the next one in use and in tour.
class PtzTour {
public:
    using CallPreset = std::function<void(int camera, int preset)>;

    PtzTour(const PtzProtocolTable& table, std::array<CameraPtzState, kPtzCameras>& state,
            std::function<int()> channelCount, CallPreset call);

    // One tick after its sleep; returns the length of the next sleep in ms.
    int Tick();
    int NextSleepMs() const { return m_tickMs; }

private:
    const PtzProtocolTable& m_table;
    std::array<CameraPtzState, kPtzCameras>& m_state;
    std::function<int()> m_channelCount;
    CallPreset m_call;
    std::array<int, kPtzCameras> m_countdown{};
    std::array<int, kPtzCameras> m_lastPreset{};
    int m_tickMs = 1000;
};
