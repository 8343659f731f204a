/*
 * Steps the preset tours of all cameras, one Tick at a time. Each Tick returns the milliseconds
 * for the next wait, shortened by 30 for each preset called: three calls give 910.
 */
#include "PtzTour.h"

#include <algorithm>

PtzTour::PtzTour(const PtzProtocolTable& table, std::array<CameraPtzState, kPtzCameras>& state,
                 std::function<int()> channelCount, CallPreset call)
    : m_table(table), m_state(state), m_channelCount(std::move(channelCount)), m_call(std::move(call)) {
    m_countdown.fill(2);
    m_lastPreset.fill(1);
}

int PtzTour::Tick() {
    m_tickMs = 1000;
    int cameras = std::min(m_channelCount(), kPtzCameras);
    for (int c = 0; c < cameras; ++c) {
        CameraPtzState& s = m_state[c];
        const PtzProtocol* p = m_table.ByIndex(s.protocolIndex);
        if (!p || p->SpeedDome == 0 || !s.tour) {
            // Rearmed while the tour is off, so the first call comes on the second tick after it
            // is switched on.
            m_countdown[c] = 2;
            continue;
        }
        if (--m_countdown[c] > 0) continue;
        int preset = m_lastPreset[c];
        for (int step = 0; step < 32; ++step) {
            // Wraps from 32 to 1. The 32nd step reaches the starting preset again, so a tour of
            // one preset keeps calling it.
            preset = preset % 32 + 1;
            if (s.presets[preset].inUse && s.presets[preset].inTour) {
                m_lastPreset[c] = preset;
                m_countdown[c] = s.presets[preset].stayTime;
                m_tickMs -= 30;  // make up for the serial writes of this tick
                if (m_call) m_call(c, preset);
                break;
            }
        }
    }
    m_tickMs = std::clamp(m_tickMs, 1, 1000);
    return m_tickMs;
}
