/*
 * Builds the station's page objects from the settings files in one folder. LoadShippedPages hands
 * each file to a page constructor, and the plain pages copy the values they need into members, so
 * their getters never go back to the file. The record and storage pages work through a model
 * instead: it loads its own files and receives the Apply calls. Both copy ChannelCount and
 * VideoStandard into the model's context while being built, so these globals must be set before
 * the pages are loaded.
 */
#include "ShippedPages.h"

#include <algorithm>

#include "KioskLocks.h"
#include "RecbaseConfigEngine.h"
#include "RecordSchedule.h"
#include "StorageModel.h"
#include "plat/fs/DriveMap.h"
#include "SettingsValue.h"
#include "StationGlobals.h"
#include "XmlSettingsFile.h"

namespace sv = settings_value;

namespace {

// Channels count from 0 in the code and from 1 in the files: channel 0 reads section Camera1.
wxString CameraSection(int channel)
{
    return wxString::Format("Camera%d", channel + 1);
}

XmlSettingsFile LoadFile(const wxString& folder, const char* name)
{
    XmlSettingsFile file;
    file.Load(folder + "/" + name);
    return file;
}

wxColour ColourValue(const XmlSettingsFile& file, const wxString& key, const wxColour& fallback)
{
    // The -1 passed to the reader lies outside 0 to 255, so a list holding it is refused as a
    // whole. A stored 255, 0, 300 likewise gives the fallback: a colour never mixes parts from the
    // file with parts of the fallback.
    const std::vector<int> rgb = sv::IntList(file, "Global", key, 3, -1);
    if (std::any_of(rgb.begin(), rgb.end(), [](int v) { return v < 0 || v > 255; }))
        return fallback;
    return wxColour(rgb[0], rgb[1], rgb[2]);
}

// Camera names, enable flags and overlay colours, fixed at construction; ApplyCamera does nothing.
class ShippedCameraVideo : public CameraVideoPage {
public:
    explicit ShippedCameraVideo(XmlSettingsFile file)
    {
        // Fills every slot up to the station's maximum, not just ChannelCount, so the getters need
        // only the fixed range check.
        for (int ch = 0; ch < kStationMaxChannels; ++ch) {
            m_names[ch] = sv::Text(file, CameraSection(ch), "Name");
            m_enabled[ch] = sv::Int(file, CameraSection(ch), "Camera_Enable", 0) != 0;
        }
        // The colours already in m_colours serve as the fallback, so an unusable entry leaves the
        // default in place.
        m_colours.normal = ColourValue(file, "Normal_Color", m_colours.normal);
        m_colours.selected = ColourValue(file, "Selected_Color", m_colours.selected);
    }
    wxString CameraName(int ch) const override { return InRange(ch) ? m_names[ch] : wxString(); }
    bool CameraEnabled(int ch) const override { return InRange(ch) && m_enabled[ch]; }
    OsdColours DisplayColours() const override { return m_colours; }
    void ApplyCamera(int, bool) override {}

private:
    // Guards the array reads: a channel below 0 or from kStationMaxChannels up gets an empty name
    // and counts as not enabled.
    static bool InRange(int ch) { return ch >= 0 && ch < kStationMaxChannels; }
    std::array<wxString, kStationMaxChannels> m_names;
    std::array<bool, kStationMaxChannels> m_enabled{};
    OsdColours m_colours;
};

// Keeps only the sound flag of each camera; a channel outside the array plays no sound.
class ShippedMotion : public MotionPage {
public:
    explicit ShippedMotion(XmlSettingsFile file)
    {
        for (int ch = 0; ch < kStationMaxChannels; ++ch)
            m_playSound[ch] = sv::Int(file, CameraSection(ch), "PlaySound", 0) != 0;
    }
    bool PlaySound(int ch) const override { return ch >= 0 && ch < kStationMaxChannels && m_playSound[ch]; }
    void ApplyCamera(int) override {}

private:
    std::array<bool, kStationMaxChannels> m_playSound{};
};

class ShippedPtz : public PtzPage {
public:
    void ApplyCamera(int) override {}
    // No serial output exists yet: a command reaches no camera.
    void SendPtzCommand(int, int) override {}
};

// The record settings: schedules, special dates and manual states come from the recording page's
// model, which applies them to the engine.
class ShippedRecord : public RecordPage {
public:
    ShippedRecord(XmlSettingsFile file, const wxString& folder)
        : m_file(std::move(file)), m_model(RecordContext(), m_engine)
    {
        // Unlike the other switches read here, this one falls back to 1: the schedule counts as
        // active unless the file turns it off.
        m_scheduleActive = sv::Int(m_file, "Schedule", "Enable", 1) != 0;
        // The model loads CamRec.xml for itself, while m_file holds a separate copy that serves
        // the schedule switch and the manual states.
        m_model.Load(folder + "/CamRec.xml", folder + "/CamSpeRec.xml");
        m_model.LoadConfig();
    }
    void ApplyCamera(int channel) override { m_model.ApplyCamera(channel); }
    void ApplyScheduleEnable() override { m_model.ApplyScheduleEnable(); }
    // The value read at construction; ApplyScheduleEnable goes to the model and does not change
    // it.
    bool ScheduleActive() const override { return m_scheduleActive; }
    void SaveManualRecordStates(const std::array<int, kStationMaxChannels>& states) override
    {
        // Only the first ChannelCount cameras are written, and any nonzero state is stored as 1. A
        // single Save follows the whole loop, so the file is not rewritten for each camera.
        for (int ch = 0; ch < ChannelCount; ++ch)
            m_file.SetValue(CameraSection(ch), "ManRecStat", wxString::Format("%d", states[ch] ? 1 : 0));
        m_file.Save();
    }

private:
    static ConfigContext RecordContext()
    {
        ConfigContext context;
        context.channelCount = ChannelCount;
        context.videoStandard = VideoStandard;
        // Standard 0 means 240 lines and any other value 288, which doubles to the 576 rows that a
        // snapshot allows for.
        context.pictureHeight = VideoStandard == 0 ? 240 : 288;
        return context;
    }

    XmlSettingsFile m_file;
    // Must stay declared before m_model: members are built in declaration order, and the model is
    // handed the engine in its constructor.
    RecbaseConfigEngine m_engine;
    RecordScheduleModel m_model;
    bool m_scheduleActive = true;
};

// The storage settings come from the storage page's model, which enables the record drives in
// the engine; a drive counts as present when its letter maps to a folder that exists.
class ShippedStorage : public StoragePage {
public:
    explicit ShippedStorage(const wxString& folder)
        : m_model(StorageContext(), m_engine, [](char letter) {
              // The drive list is fetched at each question instead of being kept, so the answer
              // follows what PresentDrives reports at that moment.
              const std::string present = plat::fs::PresentDrives();
              return present.find(letter) != std::string::npos;
          })
    {
        m_model.Load(folder + "/StorageBase.xml");
        m_model.LoadConfig();
    }
    void ApplyConfig() override { m_model.ApplyConfig(); }
    wxString SnapshotPath() const override { return m_model.SnapshotPath(); }

private:
    static ConfigContext StorageContext()
    {
        ConfigContext context;
        context.channelCount = ChannelCount;
        context.videoStandard = VideoStandard;
        return context;
    }

    // Declared before m_model for the same reason as in the record page.
    RecbaseConfigEngine m_engine;
    StorageModel m_model;
};

// Start-up delay, timed restart and shutdown, and the kiosk locks. The times and locks are read
// once; the locks take effect only through ApplyConfig or SetKioskLocks.
class ShippedSystem : public SystemPage {
public:
    explicit ShippedSystem(XmlSettingsFile file)
    {
        m_loop = sv::Int(file, "Start_Up", "Loop", 3);
        // ReadTime returns the time and sets the switch through its last argument, so one call
        // fills both members.
        m_reboot = ReadTime(file, "AutoReboot", "Reboot", m_rebootOn);
        m_shutdown = ReadTime(file, "AutoShutDown", "ShutDown", m_shutdownOn);
        m_locks.disableCtrlAltDel = sv::Int(file, "DisableHotKeys", "DisableCtrlAltDel", 0) != 0;
        m_locks.disableTaskKeys = sv::Int(file, "DisableHotKeys", "DisableAltTab", 0) != 0;
        m_locks.hideTaskBar = sv::Int(file, "DisableHotKeys", "DisableTaskBar", 0) != 0;
    }
    void ApplyConfig() override { SetKioskLocks(2); }
    int LoopSeconds() const override { return m_loop; }
    bool IsAutoRebootTime(const WeekTime& now) const override { return m_rebootOn && Same(now, m_reboot); }
    bool IsAutoShutdownTime(const WeekTime& now) const override { return m_shutdownOn && Same(now, m_shutdown); }
    // No power control exists on this platform yet: every request is refused.
    bool RebootSystem() override { return false; }
    bool ShutdownSystem() override { return false; }
    // Mode 0 applies a default-built KioskLockState; any other mode, such as the 2 from
    // ApplyConfig, applies the locks read from the file.
    void SetKioskLocks(int mode) override { ApplyKioskLocks(mode == 0 ? KioskLockState{} : m_locks); }

private:
    // The time is read even when the switch is off, with 0 for missing parts. The two Is...Time
    // methods therefore test the switch first; otherwise an unset time would match weekday 0 at
    // 0:00.
    static WeekTime ReadTime(const XmlSettingsFile& file, const char* section, const char* flag, bool& on)
    {
        on = sv::Int(file, section, flag, 0) != 0;
        return {sv::Int(file, section, "Weekday", 0), sv::Int(file, section, "Hour", 0),
                sv::Int(file, section, "Minute", 0)};
    }
    // Compares down to the minute only, so a set time of 3:30 matches at every call during that
    // minute, not just once.
    static bool Same(const WeekTime& a, const WeekTime& b)
    {
        return a.weekday == b.weekday && a.hour == b.hour && a.minute == b.minute;
    }
    int m_loop = 3;
    bool m_rebootOn = false;
    bool m_shutdownOn = false;
    WeekTime m_reboot;
    WeekTime m_shutdown;
    KioskLockState m_locks;
};

class ShippedUsers : public UsersPage {
public:
    explicit ShippedUsers(XmlSettingsFile file)
    {
        // The order is the index order of UserEntry::rights: rights[0] comes from Cam and
        // rights[5] from Ptz. Moving a key here would give users a different right from the one
        // stored.
        static const char* kRightKeys[UserEntry::kRights] = {"Cam", "Sys", "Net", "Log", "Rec",
                                                              "Ptz", "Min", "Exit", "Storage"};
        for (int slot = 0; slot < kSlots; ++slot) {
            const wxString section = wxString::Format("User%d", slot + 1);
            UserEntry& user = m_users[slot];
            // A slot without a name in the file is called NO, and each right missing from the file
            // counts as not granted.
            user.name = sv::Text(file, section, "Name", "NO");
            user.password = sv::Text(file, section, "Password");
            for (int r = 0; r < UserEntry::kRights; ++r)
                user.rights[r] = sv::Int(file, section, kRightKeys[r], 0) != 0;
        }
        m_autoLogon.enabled = sv::Int(file, "Basic", "AutoLogon", 0) != 0;
        m_autoLogon.user = sv::Text(file, "Basic", "AutoLogonUser");
    }
    std::array<UserEntry, kSlots> Users() const override { return m_users; }
    AutoLogon AutoLogonSetting() const override { return m_autoLogon; }

private:
    std::array<UserEntry, kSlots> m_users;
    AutoLogon m_autoLogon;
};

class ShippedNetwork : public NetworkPage {
public:
    explicit ShippedNetwork(XmlSettingsFile file)
    {
        m_settings.videoQuality = sv::Int(file, "Net_Control", "Video_Quality", 0);
        m_settings.netType = sv::Int(file, "Net_Control", "Net_Type", 0);
        // The ports fall back to the values NetworkSettings starts with, whereas quality and type
        // fall back to 0.
        m_settings.transportPort = sv::Int(file, "Net_Port", "Translate_Port", m_settings.transportPort);
        m_settings.controlPort = sv::Int(file, "Net_Port", "Control_Port", m_settings.controlPort);
    }
    NetworkSettings Settings() const override { return m_settings; }

private:
    NetworkSettings m_settings;
};

}  // namespace

StationPages LoadShippedPages(const wxString& folder)
{
    StationPages pages;
    pages.cameraVideo = std::make_unique<ShippedCameraVideo>(LoadFile(folder, "CamBase.xml"));
    pages.motion = std::make_unique<ShippedMotion>(LoadFile(folder, "CamMove.xml"));
    pages.ptz = std::make_unique<ShippedPtz>();
    // Takes the folder as well as the loaded file, because its model opens CamRec.xml and
    // CamSpeRec.xml by path.
    pages.record = std::make_unique<ShippedRecord>(LoadFile(folder, "CamRec.xml"), folder);
    pages.storage = std::make_unique<ShippedStorage>(folder);
    pages.system = std::make_unique<ShippedSystem>(LoadFile(folder, "SysBase.xml"));
    pages.users = std::make_unique<ShippedUsers>(LoadFile(folder, "User.xml"));
    pages.network = std::make_unique<ShippedNetwork>(LoadFile(folder, "NetBase.xml"));
    return pages;
}
