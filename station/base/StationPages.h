#pragma once

#include <array>
#include <memory>
#include <vector>

#include <wx/colour.h>
#include <wx/string.h>

#include "KioskLockMode.h"
#include "StationGlobals.h"
#include "UserEntry.h"

// What the main window and the display panel need of the configuration pages, as narrow
// interfaces, answered from the settings models (ModelPages.h). Channels are numbered from 0.

struct OsdColours {
    wxColour normal{150, 150, 0};
    wxColour selected{150, 150, 0};
};

class CameraVideoPage {
public:
    virtual ~CameraVideoPage() = default;
    virtual wxString CameraName(int channel) const = 0;
    virtual bool CameraEnabled(int channel) const = 0;
    virtual OsdColours DisplayColours() const = 0;
    // Hands the camera's video settings to the engine (all = every setting, not only changes).
    virtual void ApplyCamera(int channel, bool all) = 0;
};

class MotionPage {
public:
    virtual ~MotionPage() = default;
    virtual bool PlaySound(int channel) const = 0;
    // "Invoke alarm": the camera's motion switches its alarm outputs on.
    virtual bool InvokeAlarm(int channel) const = 0;
    virtual void ApplyCamera(int channel) = 0;
};

class PtzPage {
public:
    virtual ~PtzPage() = default;
    virtual void ApplyCamera(int channel) = 0;
    // Sends one PTZ command (already checked by the caller) to the camera's serial port.
    virtual void SendPtzCommand(int channel, int command) = 0;
    // The presets a speed dome on the channel can be sent to (number 1..32 and memo); empty for
    // other cameras.
    struct Preset {
        int number = 0;
        wxString memo;
    };
    virtual std::vector<Preset> CallablePresets(int /*channel*/) const { return {}; }
    virtual void CallPreset(int /*channel*/, int /*number*/) {}
};

class RecordPage {
public:
    virtual ~RecordPage() = default;
    virtual void ApplyCamera(int channel) = 0;
    virtual void ApplyScheduleEnable() = 0;
    virtual bool ScheduleActive() const = 0;
    // Stores which cameras record manually (1) or not (0), for the next start.
    virtual void SaveManualRecordStates(const std::array<int, kStationMaxChannels>& states) = 0;
};

class StoragePage {
public:
    virtual ~StoragePage() = default;
    virtual void ApplyConfig() = 0;
    virtual wxString SnapshotPath() const = 0;
};

struct WeekTime {
    int weekday = 0;  // 0 Sunday
    int hour = 0;
    int minute = 0;
};

class SystemPage {
public:
    virtual ~SystemPage() = default;
    virtual void ApplyConfig() = 0;
    virtual int LoopSeconds() const = 0;
    virtual bool IsAutoRebootTime(const WeekTime& now) const = 0;
    virtual bool IsAutoShutdownTime(const WeekTime& now) const = 0;
    virtual bool RebootSystem() = 0;
    virtual bool ShutdownSystem() = 0;
    virtual void SetKioskLocks(KioskLockMode mode) = 0;
};

struct AutoLogon {
    bool enabled = false;
    wxString user;
};

class UsersPage {
public:
    static constexpr int kSlots = 8;
    virtual ~UsersPage() = default;
    virtual std::array<UserEntry, kSlots> Users() const = 0;
    virtual AutoLogon AutoLogonSetting() const = 0;
};

struct NetworkSettings {
    int videoQuality = 0;  // 0..3
    int transportPort = 9880;
    int controlPort = 9881;
    int netType = 0;
};

class NetworkPage {
public:
    virtual ~NetworkPage() = default;
    virtual NetworkSettings Settings() const = 0;
};

// The pages the main window works with, owned together.
struct StationPages {
    std::unique_ptr<CameraVideoPage> cameraVideo;
    std::unique_ptr<MotionPage> motion;
    std::unique_ptr<PtzPage> ptz;
    std::unique_ptr<RecordPage> record;
    std::unique_ptr<StoragePage> storage;
    std::unique_ptr<SystemPage> system;
    std::unique_ptr<UsersPage> users;
    std::unique_ptr<NetworkPage> network;
};
