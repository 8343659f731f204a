#pragma once

#include "AlarmController.h"

#include <array>
#include <functional>

#include <wx/string.h>

#include "XmlSettingsFile.h"

// The alarm controller with its settings file "Alarm.xml" and protocol folder "Alarm/", made
// once with the configuration dialog and kept for the run. The dialog edits the controller's
// maps and hold time in place; only SaveConfig writes them.
class AlarmSettings {
public:
    // Loads configFolder/Alarm.xml and the protocol it names (read once: a new name takes
    // effect at the next start).
    AlarmSettings(const wxString& configFolder, AlarmController::NotifyRecord notify,
                  std::function<int()> channelCount);

    void LoadConfig();
    void SaveConfig();
    // Start-up: keeps the PTZ ports, opens the alarm port unless a camera's PTZ settings use it,
    // and registers the receive callback in any case. True when the port opened.
    bool StartUp(const std::array<int, kAlarmCameras>& ptzComPorts);

    AlarmController& Controller() { return m_controller; }

private:
    XmlSettingsFile m_file;
    AlarmController m_controller;
};
