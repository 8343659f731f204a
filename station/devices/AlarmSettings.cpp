/*
 * Ties the alarm controller to its settings file: construction loads settings and protocol, and
 * StartUp later decides whether the port may be opened. The file object stays in memory, so
 * LoadConfig applies it again without reading the disk.
 */
#include "AlarmSettings.h"

AlarmSettings::AlarmSettings(const wxString& configFolder, AlarmController::NotifyRecord notify,
                             std::function<int()> channelCount)
    : m_controller(std::move(notify), std::move(channelCount)) {
    m_file.Load(configFolder + "/Alarm.xml");
    m_controller.LoadConfig(m_file);
    m_controller.LoadProtocol((configFolder + "/Alarm").utf8_string());
}

void AlarmSettings::LoadConfig() { m_controller.LoadConfig(m_file); }

void AlarmSettings::SaveConfig() { m_controller.SaveConfig(m_file); }

bool AlarmSettings::StartUp(const std::array<int, kAlarmCameras>& ptzComPorts) {
    // Stored before the IsPtzComPort check below, which needs the cameras' ports to find a clash.
    m_controller.SetPtzComPorts(ptzComPorts);
    bool open = false;
    const int port = m_controller.m_comPort;
    if (port != 0 && m_controller.IsPtzComPort(port))  // 0: no controller
        m_controller.PortReserved(port);
    else if (port != 0)
        open = m_controller.OpenPort(port, m_controller.m_baudRate);
    m_controller.RegisterReceive();
    return open;
}
