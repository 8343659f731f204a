/*
 * Adapts the settings models to the page interfaces in one direction and passes settings to the
 * live station in the other. Each adapter keeps a reference to its model and forwards calls to it,
 * so a query reads the model at the time of the call and nothing is cached here. MakeModelPages
 * ties the adapters to one StationSettings object. MainStationSink carries names, colours and the
 * loop interval to the display panel, and kiosk locks and the autostart command to the system.
 */
#include "ModelPages.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "AutostartEntry.h"
#include "SettingsNotSaved.h"
#include "DisplayPanel.h"
#include "KioskLocks.h"
#include "PtzModelPage.h"
#include "StationSettings.h"
#include "plat/Registry.h"

namespace {

constexpr const char* kRunKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "Dvr";

// Accepts 0 up to kStationMaxChannels - 1. The pages that test it answer an invalid channel such
// as -1 with an empty name or false, and ignore an apply for it, so the model is not asked about a
// channel outside that range.
bool ValidChannel(int channel)
{
    return channel >= 0 && channel < kStationMaxChannels;
}

wxColour ToColour(const RgbColour& c)
{
    return wxColour(c.red, c.green, c.blue);
}

// Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 gives 255, 128, 0. Bits
// above 23 are masked away.
wxColour ToColour(uint32_t rgb)
{
    return wxColour((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
}

class ModelCameraVideo : public CameraVideoPage {
public:
    explicit ModelCameraVideo(CamVideoModel& model) : m_model(model) {}
    wxString CameraName(int ch) const override { return ValidChannel(ch) ? m_model.Camera(ch).name : wxString(); }
    bool CameraEnabled(int ch) const override { return ValidChannel(ch) && m_model.Camera(ch).enabled; }
    OsdColours DisplayColours() const override
    {
        // The order matters in this positional initialiser: the normal colour first, then the
        // selected one.
        return {ToColour(m_model.NormalColour()), ToColour(m_model.SelectedColour())};
    }
    void ApplyCamera(int ch, bool all) override
    {
        if (ValidChannel(ch))
            m_model.ApplyCamera(ch, all);
    }

private:
    CamVideoModel& m_model;
};

class ModelMotion : public MotionPage {
public:
    explicit ModelMotion(MotionModel& model) : m_model(model) {}
    // Read on the engine's threads through the motion callback: the applied flags are atomics.
    bool PlaySound(int ch) const override { return ValidChannel(ch) && m_model.PlaySound(ch); }
    // The range test comes first and short-circuits, so the model is not reached with a channel
    // outside its range.
    bool InvokeAlarm(int ch) const override { return ValidChannel(ch) && m_model.InvokeAlarm(ch); }
    void ApplyCamera(int ch) override
    {
        if (ValidChannel(ch))
            m_model.ApplyCamera(ch);
    }

private:
    MotionModel& m_model;
};

class ModelRecord : public RecordPage {
public:
    explicit ModelRecord(RecordScheduleModel& model) : m_model(model) {}
    void ApplyCamera(int ch) override { m_model.ApplyCamera(ch); }
    void ApplyScheduleEnable() override { m_model.ApplyScheduleEnable(); }
    bool ScheduleActive() const override { return m_model.ScheduleActive(); }
    void SaveManualRecordStates(const std::array<int, kStationMaxChannels>& states) override
    {
        m_model.SaveManualRecordState(states);
    }

private:
    RecordScheduleModel& m_model;
};

class ModelStorage : public StoragePage {
public:
    explicit ModelStorage(StorageModel& model) : m_model(model) {}
    void ApplyConfig() override { m_model.ApplyConfig(); }
    wxString SnapshotPath() const override { return m_model.SnapshotPath(); }

private:
    StorageModel& m_model;
};

class ModelSystem : public SystemPage {
public:
    explicit ModelSystem(SystemModel& model) : m_model(model) {}
    void ApplyConfig() override { m_model.ApplyConfig(); }
    int LoopSeconds() const override { return m_model.Settings().loop; }
    bool IsAutoRebootTime(const WeekTime& t) const override
    {
        // The model takes the moment as separate weekday, hour and minute; keep this order, since
        // a swap would still compile and would test another time.
        return m_model.IsAutoRebootTime(t.weekday, t.hour, t.minute);
    }
    bool IsAutoShutdownTime(const WeekTime& t) const override
    {
        return m_model.IsAutoShutdownTime(t.weekday, t.hour, t.minute);
    }
    bool RebootSystem() override { return m_model.RebootSystem(); }
    bool ShutdownSystem() override { return m_model.ShutdownSystem(); }
    void SetKioskLocks(KioskLockMode mode) override { m_model.SetKioskLocks(mode); }

private:
    SystemModel& m_model;
};

class ModelUsers : public UsersPage {
public:
    explicit ModelUsers(UsersModel& model) : m_model(model) {}
    // A slot whose stored password cannot be opened here comes with an empty password, which
    // the network server never accepts.
    std::array<UserEntry, kSlots> Users() const override { return m_model.Users(); }
    // Filled by position: whether automatic logon is on, then which user it is for.
    AutoLogon AutoLogonSetting() const override { return {m_model.AutoLogonEnabled(), m_model.AutoLogonUser()}; }

private:
    UsersModel& m_model;
};

class ModelNetwork : public NetworkPage {
public:
    explicit ModelNetwork(NetworkModel& model) : m_model(model) {}
    // Returns a snapshot by value, so a caller that holds on to it does not see later edits and
    // has to ask again. Fields are copied by name because the two structures name them
    // differently: quality becomes videoQuality and streamType becomes netType.
    NetworkSettings Settings() const override
    {
        const NetworkValues& v = m_model.Values();
        NetworkSettings s;
        s.videoQuality = v.quality;
        s.transportPort = v.transportPort;
        s.controlPort = v.controlPort;
        s.netType = v.streamType;
        return s;
    }

private:
    NetworkModel& m_model;
};

}  // namespace

// The pages refer to the models inside settings and do not own them, so settings must outlive the
// returned pages. A page added to StationPages has to be created here as well, or its pointer
// stays unset.
StationPages MakeModelPages(StationSettings& settings)
{
    StationPages pages;
    pages.cameraVideo = std::make_unique<ModelCameraVideo>(settings.cameraVideo);
    pages.motion = std::make_unique<ModelMotion>(settings.motion);
    pages.ptz = std::make_unique<PtzModelPage>(settings.ptz);
    pages.record = std::make_unique<ModelRecord>(settings.record);
    pages.storage = std::make_unique<ModelStorage>(settings.storage);
    pages.system = std::make_unique<ModelSystem>(settings.system);
    pages.users = std::make_unique<ModelUsers>(settings.users);
    pages.network = std::make_unique<ModelNetwork>(settings.network);
    return pages;
}

// The name is cut to its first 31 characters before the panel gets it. Without a panel, or with a
// channel out of range, the call does nothing.
void MainStationSink::SetChannelName(int channel, const wxString& name)
{
    if (m_panel && ValidChannel(channel))
        m_panel->SetChannelName(channel, name.Left(31), true);
}

// Both colours go over in one call, unpacked from 0xRRGGBB; with no panel set they are dropped,
// not kept for a later one.
void MainStationSink::SetOsdColours(uint32_t normalRgb, uint32_t selectedRgb)
{
    if (m_panel)
        m_panel->SetOsdColours(ToColour(normalRgb), ToColour(selectedRgb), true);
}

void MainStationSink::SetLoopInterval(int seconds)
{
    if (m_panel)
        m_panel->SetLoopInterval(seconds);
}

// Refresh only queues a paint, and false leaves the background unerased.
void MainStationSink::RepaintDisplay()
{
    if (m_panel)
        m_panel->Refresh(false);
}

// With Ctrl+Alt+Del allowed and the other two not (true, false, false), the library gets {false,
// true, true}.
void MainStationSink::SetKioskLocks(bool ctrlAltDel, bool taskKeys, bool taskBar)
{
    // The pages pass what stays allowed; the library is told what to block.
    ApplyKioskLocks({!ctrlAltDel, !taskKeys, !taskBar});
}

// Writes the command to two places. The registry value holds at most its first 260 characters,
// while the desktop entry gets the whole command.
void MainStationSink::SetAutoRun(const wxString& command)
{
    plat::Registry registry(plat::Registry::DefaultPath());
    registry.CreateKey(kRunKey);
    registry.SetValue(kRunKey, kRunValue, command.Left(260).utf8_string());
    // What a Linux desktop session reads: the entry starts the station in this working folder.
    std::error_code ec;
    // The error_code overload does not throw; if the working folder cannot be read, the path
    // passed on is empty.
    const std::string workFolder = std::filesystem::current_path(ec).string();
    std::string error;
    if (autostart::Apply(command.utf8_string(), workFolder, error))
        return;
    const wxString what = "Start with the system: " + wxString::FromUTF8(error);
    if (m_log)
        BookSettingsNotSaved(*m_log, what);
    else
        std::fprintf(stderr, "station: settings not saved: %s\n", static_cast<const char*>(what.utf8_str()));
}
