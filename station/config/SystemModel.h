#pragma once

#include <array>
#include <functional>

#include <wx/string.h>

#include "ConfigEngine.h"
#include "KioskLockMode.h"
#include "StationGlobals.h"
#include "XmlSettingsFile.h"
#include "power/Power.h"

struct TimedAction {
    bool on = false;
    int weekday = 0, hour = 0, minute = 0;  // weekday 0 is Sunday
};

struct SystemSettings {
    int resolution = 0, loop = 0;
    bool playLiveAudio = false;
    int comPort = 0, baudRate = 0;
    bool snap = false;
    int snapNumbers = 0, snapLocation = 0;
    int tvOutInterval = 0;
    std::array<bool, kStationMaxChannels> tvOutCameras{};
    int nightFrom = 0, nightTo = 0;
    int packetLength = 0, preRecSecs = 0;
    bool showInitSet = false;
    bool disableCtrlAltDel = false, disableAltTab = false, disableTaskBar = false;
    bool run = false;
    TimedAction reboot, shutdown;
};

// The system page's settings ("config/SysBase.xml") and what they do: record lengths, hourly
// frame rates of every channel, sequence dwell, live audio, kiosk locks, start with the system,
// and the timed reboot and power-off, which go through SystemPower (only recorded by default).
class SystemModel {
public:
    using FrameRates = std::function<std::array<int, 24>(int channel)>;

    SystemModel(ConfigContext context, ConfigEngine& engine, StationSink& station, plat::SystemPower power,
                wxString programPath);

    bool Load(const wxString& path);
    void LoadConfig();
    void OnInitPage() { m_changed = false; }
    void SaveConfig();
    void ApplyConfig();
    void SetKioskLocks(KioskLockMode mode);
    void ApplyAutoRun();
    bool IsAutoRebootTime(int weekday, int hour, int minute) const;
    bool IsAutoShutdownTime(int weekday, int hour, int minute) const;
    bool RebootSystem();
    bool ShutdownSystem();

    // The hourly frame rates of a channel come from the camera video page.
    void SetFrameRates(FrameRates rates) { m_frameRates = std::move(rates); }
    const SystemSettings& Settings() const { return m_settings; }
    SystemSettings& Edit()
    {
        m_changed = true;
        return m_settings;
    }
    bool Changed() const { return m_changed; }

private:
    ConfigContext m_context;
    ConfigEngine& m_engine;
    StationSink& m_station;
    plat::SystemPower m_power;
    wxString m_programPath;
    FrameRates m_frameRates;
    XmlSettingsFile m_file;
    SystemSettings m_settings;
    bool m_changed = false;
};
