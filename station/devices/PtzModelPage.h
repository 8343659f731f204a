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

private:
    PtzSettingsModel& m_model;
};
