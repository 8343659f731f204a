#pragma once

#include "PtzSettingsModel.h"
#include "StationPages.h"

// The main window's narrow PTZ page over the PTZ model: applying a camera at start-up, and the
// engine's network PTZ requests (plain commands of channels below the channel count only).
class PtzModelPage : public PtzPage {
public:
    explicit PtzModelPage(PtzSettingsModel& model) : m_model(model) {}
    void ApplyCamera(int channel) override { m_model.ApplyCamera(channel); }
    void SendPtzCommand(int channel, int command) override { m_model.SendNetworkCommand(channel, command); }
    std::vector<Preset> CallablePresets(int channel) const override
    {
        std::vector<Preset> presets;
        if (channel < 0 || channel >= m_model.ChannelCount() || !m_model.IsSpeedDome(channel))
            return presets;
        for (int number = 1; number <= 32; ++number) {
            const PresetEntry entry = m_model.Preset(channel, number);
            if (entry.inUse)
                presets.push_back({number, wxString::FromUTF8(entry.memo)});
        }
        return presets;
    }
    void CallPreset(int channel, int number) override
    {
        if (channel >= 0 && channel < m_model.ChannelCount())
            m_model.CallPreset(channel, number);
    }

private:
    PtzSettingsModel& m_model;
};
