/*
 * Loads and saves the system page's settings and carries them out through the engine, the station
 * sink and the power interface. One field walk serves reading and writing, so both use the same
 * keys and order. Edits made through Edit mark the page changed; SaveConfig then writes the file
 * before ApplyConfig pushes the values out. Rebooting and powering off act at once and do not go
 * through SaveConfig.
 */
#include "SystemModel.h"

#include <utility>

#include "PageValues.h"

using namespace page_values;

namespace {

// Action is a template parameter so that the same walk accepts a modifiable TimedAction for
// reading and a const one for writing. The key of the on flag is passed in because it differs
// between the two sections.
template <class Walk, class Action>
void WalkTime(const Walk& field, const wxString& s, const wxString& onKey, Action& t)
{
    field(s, onKey, t.on);
    field(s, "Weekday", t.weekday);
    field(s, "Hour", t.hour);
    field(s, "Minute", t.minute);
}

// The page's values in the file's order; the TV output flags of the channels there are.
template <class Walk, class Settings>
void WalkFields(const Walk& field, Settings& v, int channels)
{
    field("Start_Up", "Resolution", v.resolution);
    field("Start_Up", "Loop", v.loop);
    field("Start_Up", "PlayLiveAudio", v.playLiveAudio);
    field("Alarm_Option", "Com_Port", v.comPort);
    field("Alarm_Option", "Baud_Rate", v.baudRate);
    field("Alarm_Option", "Snap", v.snap);
    field("Alarm_Option", "Snap_Numbers", v.snapNumbers);
    field("Alarm_Option", "Snap_Location", v.snapLocation);
    field("TV_Out", "Interval", v.tvOutInterval);
    for (int c = 0; c < channels; ++c)
        field("TV_Out", wxString::Format("Cam%d", c + 1), v.tvOutCameras[c]);
    field("Night_Drop_Frame", "From", v.nightFrom);
    field("Night_Drop_Frame", "To", v.nightTo);
    field("Record", "PacketLength", v.packetLength);
    field("Record", "PreRecSecs", v.preRecSecs);
    field("Init_Settings", "ShowInitSet", v.showInitSet);
    field("DisableHotKeys", "DisableCtrlAltDel", v.disableCtrlAltDel);
    field("DisableHotKeys", "DisableAltTab", v.disableAltTab);
    field("DisableHotKeys", "DisableTaskBar", v.disableTaskBar);
    field("AutoRun", "Run", v.run);
    WalkTime(field, "AutoReboot", "Reboot", v.reboot);
    WalkTime(field, "AutoShutDown", "ShutDown", v.shutdown);
}

// Holds throughout the matching minute, so a caller that asks several times within it gets true
// each time.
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
    WalkFields(FieldReader(m_file), m_settings, m_context.channelCount);
}

void SystemModel::SaveConfig()
{
    if (!m_changed)
        return;
    // The const view picks the walk over unchangeable settings, so writing cannot alter them.
    WalkFields(FieldWriter(m_file), std::as_const(m_settings), m_context.channelCount);
    m_file.Save();
    ApplyConfig();
}

void SystemModel::ApplyConfig()
{
    // Without a frame rate source, no rates are sent and the other settings are still applied.
    for (int c = 0; c < m_context.channelCount; ++c)
        if (m_frameRates) {
            // The array is kept in a local because the engine is handed a pointer into it.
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
    SetKioskLocks(KioskLockMode::AsConfigured);
    ApplyAutoRun();
}

// The station is passed the opposite of the disable flags. With AsConfigured and disableAltTab
// set, the second argument is false; in another mode all three are true, whatever the settings
// say.
void SystemModel::SetKioskLocks(KioskLockMode mode)
{
    const bool configured = mode == KioskLockMode::AsConfigured;
    m_station.SetKioskLocks(!(configured && m_settings.disableCtrlAltDel), !(configured && m_settings.disableAltTab),
                            !(configured && m_settings.disableTaskBar));
}

void SystemModel::ApplyAutoRun()
{
    // An empty path is passed when starting with the system is off.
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

// The autostart and the CloseByAutoRun mark are dealt with before the power request, since the
// process may be ended once the reboot begins. The run flag is set in memory only; the mark is the
// one value written to the file here.
bool SystemModel::RebootSystem()
{
    m_settings.run = true;  // so that the station starts again after the reboot
    ApplyAutoRun();
    Write(m_file, "AutoReboot", "CloseByAutoRun", 1);
    m_file.Save();
    // Without the privilege the request is not made, and the result is false.
    return m_power.EnableShutdownPrivilege() && m_power.Request(plat::PowerAction::Reboot);
}

// Leaves the autostart setting and the file untouched, unlike RebootSystem.
bool SystemModel::ShutdownSystem()
{
    return m_power.EnableShutdownPrivilege() && m_power.Request(plat::PowerAction::PowerOff);
}
