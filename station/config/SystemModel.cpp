#include "SystemModel.h"

#include "PageValues.h"

using namespace page_values;

namespace {

void ReadTime(const XmlSettingsFile& f, const wxString& s, const wxString& onKey, TimedAction& t)
{
    Read(f, s, onKey, t.on);
    Read(f, s, "Weekday", t.weekday);
    Read(f, s, "Hour", t.hour);
    Read(f, s, "Minute", t.minute);
}

void WriteTime(XmlSettingsFile& f, const wxString& s, const wxString& onKey, const TimedAction& t)
{
    Write(f, s, onKey, t.on);
    Write(f, s, "Weekday", t.weekday);
    Write(f, s, "Hour", t.hour);
    Write(f, s, "Minute", t.minute);
}

bool Due(const TimedAction& t, int weekday, int hour, int minute)
{
    return t.on && t.weekday == weekday && t.hour == hour && t.minute == minute;
}

}  // namespace

SystemModel::SystemModel(ConfigContext context, ConfigEngine& engine, StationSink& station, plat::SystemPower power,
                         wxString programPath)
    : m_context(context), m_engine(engine), m_station(station), m_power(std::move(power)),
      m_programPath(std::move(programPath))
{
}

bool SystemModel::Load(const wxString& path)
{
    return m_file.Load(path);
}

void SystemModel::LoadConfig()
{
    SystemSettings& v = m_settings;
    Read(m_file, "Start_Up", "Resolution", v.resolution);
    Read(m_file, "Start_Up", "Loop", v.loop);
    Read(m_file, "Start_Up", "PlayLiveAudio", v.playLiveAudio);
    Read(m_file, "Alarm_Option", "Com_Port", v.comPort);
    Read(m_file, "Alarm_Option", "Baud_Rate", v.baudRate);
    Read(m_file, "Alarm_Option", "Snap", v.snap);
    Read(m_file, "Alarm_Option", "Snap_Numbers", v.snapNumbers);
    Read(m_file, "Alarm_Option", "Snap_Location", v.snapLocation);
    Read(m_file, "TV_Out", "Interval", v.tvOutInterval);
    for (int c = 0; c < m_context.channelCount; ++c)
        Read(m_file, "TV_Out", wxString::Format("Cam%d", c + 1), v.tvOutCameras[c]);
    Read(m_file, "Night_Drop_Frame", "From", v.nightFrom);
    Read(m_file, "Night_Drop_Frame", "To", v.nightTo);
    Read(m_file, "Record", "PacketLength", v.packetLength);
    Read(m_file, "Record", "PreRecSecs", v.preRecSecs);
    Read(m_file, "Init_Settings", "ShowInitSet", v.showInitSet);
    Read(m_file, "DisableHotKeys", "DisableCtrlAltDel", v.disableCtrlAltDel);
    Read(m_file, "DisableHotKeys", "DisableAltTab", v.disableAltTab);
    Read(m_file, "DisableHotKeys", "DisableTaskBar", v.disableTaskBar);
    Read(m_file, "AutoRun", "Run", v.run);
    ReadTime(m_file, "AutoReboot", "Reboot", v.reboot);
    ReadTime(m_file, "AutoShutDown", "ShutDown", v.shutdown);
}

void SystemModel::SaveConfig()
{
    if (!m_changed)
        return;
    const SystemSettings& v = m_settings;
    Write(m_file, "Start_Up", "Resolution", v.resolution);
    Write(m_file, "Start_Up", "Loop", v.loop);
    Write(m_file, "Start_Up", "PlayLiveAudio", v.playLiveAudio);
    Write(m_file, "Alarm_Option", "Com_Port", v.comPort);
    Write(m_file, "Alarm_Option", "Baud_Rate", v.baudRate);
    Write(m_file, "Alarm_Option", "Snap", v.snap);
    Write(m_file, "Alarm_Option", "Snap_Numbers", v.snapNumbers);
    Write(m_file, "Alarm_Option", "Snap_Location", v.snapLocation);
    Write(m_file, "TV_Out", "Interval", v.tvOutInterval);
    for (int c = 0; c < m_context.channelCount; ++c)
        Write(m_file, "TV_Out", wxString::Format("Cam%d", c + 1), v.tvOutCameras[c]);
    Write(m_file, "Night_Drop_Frame", "From", v.nightFrom);
    Write(m_file, "Night_Drop_Frame", "To", v.nightTo);
    Write(m_file, "Record", "PacketLength", v.packetLength);
    Write(m_file, "Record", "PreRecSecs", v.preRecSecs);
    Write(m_file, "Init_Settings", "ShowInitSet", v.showInitSet);
    Write(m_file, "DisableHotKeys", "DisableCtrlAltDel", v.disableCtrlAltDel);
    Write(m_file, "DisableHotKeys", "DisableAltTab", v.disableAltTab);
    Write(m_file, "DisableHotKeys", "DisableTaskBar", v.disableTaskBar);
    Write(m_file, "AutoRun", "Run", v.run);
    WriteTime(m_file, "AutoReboot", "Reboot", v.reboot);
    WriteTime(m_file, "AutoShutDown", "ShutDown", v.shutdown);
    m_file.Save();
    ApplyConfig();
}

void SystemModel::ApplyConfig()
{
    for (int c = 0; c < m_context.channelCount; ++c)
        if (m_frameRates) {
            const auto rates = m_frameRates(c);
            m_engine.SetVideoFrameRate(c, rates.data());
        }
    m_engine.SetRecordPacketLength(m_settings.packetLength);
    m_engine.SetPreRecordLength(m_settings.preRecSecs);
    m_station.SetLoopInterval(m_settings.loop);
    if (m_settings.playLiveAudio)
        m_engine.StartAudioPreview();
    else
        m_engine.StopAudioPreview();
    SetKioskLocks(2);
    ApplyAutoRun();
}

void SystemModel::SetKioskLocks(int mode)
{
    const bool configured = mode != 0;
    m_station.SetKioskLocks(!(configured && m_settings.disableCtrlAltDel), !(configured && m_settings.disableAltTab),
                            !(configured && m_settings.disableTaskBar));
}

void SystemModel::ApplyAutoRun()
{
    m_station.SetAutoRun(m_settings.run ? m_programPath : wxString());
}

bool SystemModel::IsAutoRebootTime(int weekday, int hour, int minute) const
{
    return Due(m_settings.reboot, weekday, hour, minute);
}

bool SystemModel::IsAutoShutdownTime(int weekday, int hour, int minute) const
{
    return Due(m_settings.shutdown, weekday, hour, minute);
}

bool SystemModel::RebootSystem()
{
    m_settings.run = true;  // so that the station starts again after the reboot
    ApplyAutoRun();
    Write(m_file, "AutoReboot", "CloseByAutoRun", 1);
    m_file.Save();
    return m_power.EnableShutdownPrivilege() && m_power.Request(plat::PowerAction::Reboot);
}

bool SystemModel::ShutdownSystem()
{
    return m_power.EnableShutdownPrivilege() && m_power.Request(plat::PowerAction::PowerOff);
}
