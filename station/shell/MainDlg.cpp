#include "MainDlg.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/thread.h>
#include <wx/xrc/xmlres.h>

#include "AlarmSound.h"
#include "AlarmSetDlg.h"
#include "AlarmSettings.h"
#include "CamCtrlPanel.h"
#include "ConfigDlg.h"
#include "DDnsRegDlg.h"
#include "DVRLogDlg.h"
#include "DVRLoginDlg.h"
#include "PtzPanel.h"
#include "PtzSettingsModel.h"
#include "EngineCall.h"
#include "EngineLogBridge.h"
#include "EngineStartValues.h"
#include "EventLogStore.h"
#include "StartupNotices.h"
#include "StopRequestWake.h"
#include "LogEventCode.h"
#include "MainLayout.h"
#include "NetBasePanel.h"
#include "MessageBox.h"
#include "plat/mfc/ModalDialogs.h"
#include "ProgramFolder.h"
#include "RadioButton.h"
#include "StationCameraBar.h"
#include "Recbase.h"
#include "VideoStandard.h"
#include "SettingsValue.h"
#include "StationSettings.h"
#include "plat/fs/DriveMap.h"
#include "XmlSettingsFile.h"
#include "plat/NamedObjects.h"
#include "WindowLayout.h"

namespace {

std::atomic<bool> g_exitRequested{false};
constexpr int kStopCheckMs = 200;

constexpr const char* kCompanionProgram = "Holdwatch";
constexpr const char* kCompanionExitEvent = "Holdwatch090723";
constexpr const char* kPlaybackHandOver = "config/PlaybackDlg.xml";
constexpr const char* kNetBase = "config/NetBase.xml";
const char kEdition[4] = {2, 6, 1, 0};  // the version reported to viewers

// The DDNS service's host: a setting of the station (DVR_DDNS_HOST), by default this machine,
// where the project's ddnsd listens.
wxString DdnsHostName()
{
    const char* host = std::getenv("DVR_DDNS_HOST");
    return (host && *host) ? wxString::FromUTF8(host) : wxString("127.0.0.1");
}

wxRect ToRect(const LayoutRect& r)
{
    return wxRect(r.x, r.y, r.width, r.height);
}

// A no-video picture at the engine's picture size as three-byte red, green, blue pixels, rows
// top-down; a picture of another size is scaled to it, so the engine never reads past it.
bool LoadNoVideoPicture(const wxString& file, int width, int height, wxImage& image)
{
    if (!wxFileExists(file) || !image.LoadFile(file, wxBITMAP_TYPE_ANY) || !image.IsOk())
        return false;
    if (image.GetWidth() != width || image.GetHeight() != height)
        image.Rescale(width, height, wxIMAGE_QUALITY_HIGH);
    return image.IsOk();
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(MainDlg, wxDialog);

wxBEGIN_EVENT_TABLE(MainDlg, wxDialog)
    EVT_INIT_DIALOG(MainDlg::OnInitDialog)
    EVT_TIMER(ID_TIMER_MAINDLG_STATUS, MainDlg::OnStatusTimer)
    EVT_TIMER(ID_TIMER_MAINDLG_MINUTE, MainDlg::OnMinuteTimer)
    EVT_TIMER(ID_TIMER_MAINDLG_STOPCHECK, MainDlg::OnStopCheckTimer)
    EVT_CLOSE(MainDlg::OnClose)
    EVT_CHAR_HOOK(MainDlg::OnCharHook)
    EVT_PAINT(MainDlg::OnPaint)
    EVT_ICONIZE(MainDlg::OnIconize)
    EVT_SIZE(MainDlg::OnSize)
    EVT_MENU_RANGE(ID_MENU_LAYOUT_FIRST, ID_MENU_LAYOUT_FIRST + screen_layouts::kCount - 1, MainDlg::OnLayoutSelect)
wxEND_EVENT_TABLE()

MainDlg::MainDlg()
{
    Init();
}

MainDlg::MainDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                 long style)
{
    Init();
    Create(parent, id, caption, pos, size, style);
}

MainDlg::~MainDlg()
{
    stop_request_wake::Unwatch();
    m_statusTimer.Stop();
    m_minuteTimer.Stop();
    m_stopCheckTimer.Stop();
    if (m_camCtrlPanel)
        m_camCtrlPanel->SetStation(nullptr);
    // The child windows over the settings models and the event log go before them.
    delete m_configDlg;
    delete m_alarmDlg;
    delete m_ptzPanel;
    delete m_logDlg;
    delete m_loginDlg;
    // The engine keeps its log callback until it is released; the bridge drops events from now.
    EngineLogBridge::Instance().Detach();
    XmlSettingsFile::SetSaveFailureReporter(nullptr);
    m_stationSink.SetEventLog(nullptr);
}

void MainDlg::Init()
{
    m_statusTimer.SetOwner(this, ID_TIMER_MAINDLG_STATUS);
    m_minuteTimer.SetOwner(this, ID_TIMER_MAINDLG_MINUTE);
    m_stopCheckTimer.SetOwner(this, ID_TIMER_MAINDLG_STOPCHECK);
    m_motionSoundPath = "./motionalarm.wav";
}

bool MainDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                     long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!LoadDialogLayout(this, parent, "ID_MAINDLG", id, caption, pos, size, style))
        return false;
    SetSize(pos.x, pos.y, size.GetWidth(), size.GetHeight());
    // Esc and the window manager's close must never end the run without the orderly stop.
    SetEscapeId(wxID_NONE);
    CreateControls();
    return true;
}

void MainDlg::WritePlaybackSettings()
{
    engine_start::WritePlaybackSettings(kPlaybackHandOver, ChannelCount, VideoStandard, VideoMode);
}

void MainDlg::SetNoVideoImages()
{
    int width = KvlPictureSizeOf(VideoStandard).width, height = KvlPictureSizeOf(VideoStandard).height;
    engine_call::Succeeded("KvlGetVideoSize", KvlGetVideoSize(&width, &height));  // else the standard's size
    const char* noSignal = VideoStandard == KVL_STANDARD_PAL ? "nosignalP.jpg" : "nosignalN.jpg";
    const char* noChannel = VideoStandard == KVL_STANDARD_PAL ? "nochannelP.jpg" : "nochannelN.jpg";
    wxImage signalImage, channelImage;
    const bool signalOk = LoadNoVideoPicture(noSignal, width, height, signalImage);
    const bool channelOk = LoadNoVideoPicture(noChannel, width, height, channelImage);
    engine_call::Succeeded("KvlSetNoVideoImage", KvlSetNoVideoImage(signalOk ? signalImage.GetData() : nullptr,
                                                                    channelOk ? channelImage.GetData() : nullptr));
}

void MainDlg::OnInitDialog(wxInitDialogEvent& event)
{
    // From the first moment of the run: a stop asked for during the start is carried out too.
    // A stop request wakes this window; nothing polls for it until one comes.
    Bind(wxEVT_THREAD, &MainDlg::OnStopRequestWake, this);
    if (!stop_request_wake::Watch([this] { wxQueueEvent(this, new wxThreadEvent()); })) {
        m_stopCheckPolling = true;
        m_stopCheckTimer.Start(kStopCheckMs);
    }
    const wxString companion = ProgramBeside(kCompanionProgram);
    if (wxFileExists(companion))
        plat::StartProcess(companion.utf8_string(), false);
    WritePlaybackSettings();

    const NetworkSettings net = m_pages.network->Settings();
    engine_call::Succeeded("KvlNetSetVideoQuality",
                           KvlNetSetVideoQuality(engine_start::NetVideoQuality(net.videoQuality)));
    engine_call::Succeeded("KvlNetSetPort", KvlNetSetPort(net.transportPort, net.controlPort));
    engine_call::Succeeded("KvlNetSetEdition", KvlNetSetEdition(kEdition));
    for (const UserEntry& user : m_pages.users->Users()) {
        const engine_start::NetUserFields fields = engine_start::MakeNetUser(user);
        engine_call::Succeeded("KvlNetAddUser",
                               KvlNetAddUser(fields.name.data(), fields.password.data(), fields.right));
    }
    engine_call::Succeeded("KvlRegisterMotionCallBack", KvlRegisterMotionCallBack(&MainDlg::OnMotion, this));
    engine_call::Succeeded("KvlRegisterPtzCallBack", KvlRegisterPtzCallBack(&MainDlg::OnPtzCommand, this));
    (void)KvlNetServerStart();  // a server that cannot start books its own row and line

    if (g_mainLayout)
        SetSize(ToRect(g_mainLayout->mainRect));
    m_statusTimer.Start(300);
    UpdateStatusPanel();  // at once; the timer redraws it from now on
    SetNoVideoImages();
    // The engine books what cannot start (a row and a line each); the operator is told below.
    bool captureRuns = KvlStartCapture() == 0;
    engine_call::Succeeded("KvlSetClearDisk", KvlSetClearDisk(1, 0));
    for (int ch = 0; ch < ChannelCount; ++ch)
        m_displayPanel->SetChannelName(ch, m_pages.cameraVideo->CameraName(ch).Left(31), false);
    SetFullScreen(false);
    const int startLayout = display_grid::StartLayoutIndex(ChannelCount);
    m_displayPanel->SetScreenLayout(startLayout);
    if (m_layoutButtons[startLayout])
        m_layoutButtons[startLayout]->SelectInRing();

    m_pages.storage->ApplyConfig();
    const bool diskCheckRuns = KvlStartDiskCheck() == 0;
    for (int ch = 0; ch < ChannelCount; ++ch) {
        m_pages.cameraVideo->ApplyCamera(ch, true);
        m_pages.motion->ApplyCamera(ch);
        m_pages.ptz->ApplyCamera(ch);
        m_pages.record->ApplyCamera(ch);
    }
    m_pages.record->ApplyScheduleEnable();
    const OsdColours colours = m_pages.cameraVideo->DisplayColours();
    m_displayPanel->SetOsdColours(colours.normal, colours.selected, true);
    m_pages.system->ApplyConfig();
    m_displayPanel->SetLoopInterval(m_pages.system->LoopSeconds());

    // Automatic logon only for a user that exists, so no rights are granted to a missing name.
    const AutoLogon autoLogon = m_pages.users->AutoLogonSetting();
    m_autoLogin = false;
    if (autoLogon.enabled)
        for (const UserEntry& user : m_pages.users->Users())
            if (!user.IsFree() && user.name == autoLogon.user)
                m_autoLogin = true;
    if (m_autoLogin)
        m_currentUser = autoLogon.user;

    for (int ch = 0; ch < ChannelCount; ++ch) {
        engine_call::Succeeded("KvlEnableChannel",
                               KvlEnableChannel(ch, m_pages.cameraVideo->CameraEnabled(ch) ? 1 : 0));
        if (KvlOpenChannel(ch, net.netType != 0 ? 1 : 0) != 0)
            captureRuns = false;
    }
    if (!captureRuns || !diskCheckRuns) {
        // Shown over the running station, so that what can record and serve does so meanwhile.
        const wxString text = !captureRuns
            ? _("Capture could not start: cameras record nothing and their pictures stand still. "
                "The event log says which; restart the station.")
            : _("The disk check could not start: free space is not watched and old recordings are not "
                "recycled. Restart the station.");
        wxTheApp->CallAfter([text] { ShowStartupMessage(text); });
    }
    m_eventLog->WriteLog("", LogEnterSystem, "");
    WriteSettingsRepairRows(*m_eventLog);
    // Without an automatic logon the station starts locked; EXIT too needs a login, so nobody
    // can stop the recorder without the Exit right.
    SetLocked(!m_autoLogin);
    if (m_autoLogin)
        m_eventLog->WriteLog(m_currentUser, LogLogin, "");

    StartDdns();
    m_cruiseThread.Start(m_settings->ptz.Tour());
    // The alarm controller's port, unless a camera's PTZ settings use it (opened after Enter
    // System, so what fails there is booked in this run), then its poll thread.
    if (m_alarm) {
        m_alarm->StartUp(m_settings->ptz.SavedComPorts());
        m_alarmThread.Start(m_alarm->Controller());
    }
    engine_call::Succeeded("KvlStartVideoPreview", KvlStartVideoPreview());
    // The station records and serves now: the start's messages show over it, and a stop request
    // or a timed power action that closes one leaves the rest unshown.
    CallAfter([this] {
        ReleaseStartupMessages([this] {
            return m_stopped || g_exitRequested || m_timedPowerAction != TimedPowerAction::None;
        });
    });
    event.Skip();
}

void MainDlg::StartDdns()
{
    BoardIdentity identity{};
    const int chip = KvlDDnsGetChipDna(&identity, 0);
    XmlSettingsFile netBase;
    netBase.Load(kNetBase);
    const int udpPort = settings_value::Int(netBase, "Server", "Port", 0);
    const NetworkSettings net = m_pages.network->Settings();
    if (chip == 0 &&
        KvlDDnsHostInit(udpPort, &identity, DdnsHostName().utf8_str().data(), net.transportPort, net.controlPort) == 0) {
        m_ddnsStarted = true;
        engine_call::Succeeded("KvlDDnsHostLogon", KvlDDnsHostLogon());
    }
    // The network page's registration dialog talks to the same DDNS client.
    if (m_netPage) {
        DdnsStartValues values;
        values.logonStarted = m_ddnsStarted;
        static_assert(sizeof(BoardIdentity) == 15);
        std::memcpy(values.boardIdentity.data(), &identity, sizeof identity);
        values.serverName = DdnsHostName().utf8_string();
        values.udpPort = udpPort;
        m_netPage->DdnsDialog().SetExports(&m_ddnsExports);
        m_netPage->DdnsDialog().SetStartValues(values);
    }
    // The minute timer also carries the timed reboot and power-off, so it runs with or
    // without DDNS; only the re-logon depends on it.
    m_minuteTicks.Start(std::time(nullptr));
    m_minuteTimer.Start(60000);
}

void MainDlg::SaveManualRecordStates()
{
    if (m_pages.record->ScheduleActive())
        return;
    // A camera whose status never came from the engine is not taken as recording.
    std::array<int, kStationMaxChannels> states{};
    for (int ch = 0; ch < ChannelCount; ++ch)
        states[ch] = m_camCtrlPanel && m_camCtrlPanel->Logic().RecordStatus(ch) > 0 ? 1 : 0;
    m_pages.record->SaveManualRecordStates(states);
}

void MainDlg::StopAll()
{
    if (m_stopped)
        return;
    m_stopped = true;
    while (m_statusTimer.IsRunning())
        m_statusTimer.Stop();
    while (m_minuteTimer.IsRunning())
        m_minuteTimer.Stop();
    // The station's own threads end before the engine's producers stop.
    m_cruiseThread.Stop();
    m_alarmThread.Stop();
    SaveManualRecordStates();
    // Each stop below releases what it can; a stop's code leaves nothing to act on (and DDNS
    // answers "not ready" when it never started).
    (void)KvlDDnsHostLogout();
    (void)KvlDDnsHostUninit();
    {
        // Tells the companion program that this exit is orderly.
        plat::NamedEvent companionExit;
        if (companionExit.Open(kCompanionExitEvent))
            companionExit.Set();
    }
    (void)KvlNetServerStop();
    m_displayPanel->SetBlackout(true);
    m_displayPanel->StopLoopTimer();
    // A logout only where someone is logged in: a locked station has nobody to log out.
    if (!m_locked)
        m_eventLog->WriteLog(m_currentUser, LogLogout, "");
    // Leave System is the run's last row: nothing is said of the devices after it.
    if (m_alarm)
        m_alarm->Controller().Faults().SetSink({});
    m_settings->ptz.SendFaults().SetSink({});
    m_eventLog->WriteLog("", LogLeaveSystem, "");
    for (int ch = 0; ch < ChannelCount; ++ch)
        (void)KvlCloseChannel(ch);
    (void)KvlStopAudioPreview();
    (void)KvlStopVideoPreview();
    (void)KvlStopDiskCheck();
    (void)KvlStopCapture();
    (void)KvlUninitDisplay();
    m_pages.system->SetKioskLocks(KioskLockMode::Lifted);
}

void MainDlg::EndRun()
{
    StopAll();
    wxBitmapButton* exit = Button(MainButton::Exit);
    EndModal(exit ? exit->GetId() : wxID_OK);
}

void MainDlg::OnExitClick(wxCommandEvent&)
{
    if (ShowMessage(_("Do you want exit now ?"), _("Exit"), wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    EndRun();
}

void MainDlg::RequestExit()
{
    g_exitRequested = true;
    stop_request_wake::Post();
}

void MainDlg::OnStopRequestWake(wxThreadEvent&)
{
    // Checked at once, then every tick while open dialogs close (see OnStopCheckTimer).
    if (!g_exitRequested || m_stopRequestCarriedOut || m_stopCheckTimer.IsRunning())
        return;
    m_stopCheckTimer.Start(kStopCheckMs);
    wxTimerEvent tick(m_stopCheckTimer);
    OnStopCheckTimer(tick);
}

void MainDlg::OnStatusTimer(wxTimerEvent&)
{
    UpdateStatusPanel();
}

void MainDlg::OnStopCheckTimer(wxTimerEvent&)
{
    if (!g_exitRequested) {
        if (m_timedPowerAction != TimedPowerAction::None)
            CarryOutTimedPowerAction();
        return;
    }
    // This timer also ticks inside the nested loops of open dialogs and message boxes. Those end
    // first, one per tick from the innermost out; the run ends once this window's loop is the
    // only one. After a timed reboot or power-off everything is stopped already, and only the
    // loop ends.
    if (plat::mfc::CloseInnermostModalDialog(this))
        return;
    g_exitRequested = false;
    m_stopCheckTimer.Stop();
    m_stopRequestCarriedOut = true;
    EndRun();
}

void MainDlg::OnMinuteTimer(wxTimerEvent&)
{
    if (m_rebootDone || m_powerOffDone || m_timedPowerAction != TimedPowerAction::None)
        return;
    const std::time_t now = std::time(nullptr);
    // Every minute reached since the last tick, so a late tick does not skip the set minute.
    for (const WeekTime& minute : m_minuteTicks.Tick(now)) {
        const bool reboot = m_pages.system->IsAutoRebootTime(minute);
        if (reboot || m_pages.system->IsAutoShutdownTime(minute)) {
            m_timedPowerAction = reboot ? TimedPowerAction::Reboot : TimedPowerAction::PowerOff;
            CarryOutTimedPowerAction();
            return;
        }
    }
    if (m_ddnsStarted && LocalWeekTime(now).minute % 2 == 1)
        engine_call::Succeeded("KvlDDnsHostLogon", KvlDDnsHostLogon());
}

void MainDlg::CarryOutTimedPowerAction()
{
    // The minute tick may come inside the loop of an open dialog (the configuration, the alarm
    // dialog over it, a message box). Stopping the station under them would leave their loops
    // running over a released engine, and this window's own loop could then never end in order.
    if (plat::mfc::CloseInnermostModalDialog(this)) {
        if (!m_stopCheckTimer.IsRunning())
            m_stopCheckTimer.Start(kStopCheckMs);
        return;
    }
    const bool reboot = m_timedPowerAction == TimedPowerAction::Reboot;
    m_timedPowerAction = TimedPowerAction::None;
    if (!m_stopCheckPolling && !g_exitRequested)
        m_stopCheckTimer.Stop();
    RunTimedPowerAction(reboot);
}

void MainDlg::RunTimedPowerAction(bool reboot)
{
    StopAll();
    if (m_engineReady && !m_engineReleased) {
        (void)KvlUninitGlobal();  // released whatever it answers: the station stops
        m_engineReleased = true;
    }
    if (reboot)
        m_rebootDone = m_pages.system->RebootSystem();
    else
        m_powerOffDone = m_pages.system->ShutdownSystem();
    // A refused request leaves the station open with the engine stopped: only EXIT stays.
    for (wxWindow* child : GetChildren())
        if (child != Button(MainButton::Exit) && child != m_displayPanel)
            child->Disable();
    SetControlState(Button(MainButton::Exit), ControlEnable);
}

void MainDlg::OnClose(wxCloseEvent& event)
{
    // Only EXIT ends the station.
    if (event.CanVeto())
        event.Veto();
}

void MainDlg::OnCharHook(wxKeyEvent& event)
{
    // Esc is the live view's (it leaves whole screen) wherever the focus is, and it never reaches
    // the dialog's own Esc handling, which would end the run. The panel is called directly: an
    // event handed to it would climb back up to this hook.
    if (event.GetKeyCode() == WXK_ESCAPE) {
        if (m_displayPanel)
            m_displayPanel->HandleKey(WXK_ESCAPE);
        return;
    }
    event.Skip();
}

void MainDlg::PlayMotionSound()
{
    m_soundPending = false;
    PlayAlarmSound(m_motionSoundPath);
}

void MainDlg::OnMotion(void* user, int channel, const SYSTEMTIME*)
{
    auto* dlg = static_cast<MainDlg*>(user);
    if (!dlg || channel < 0 || channel >= kStationMaxChannels || channel >= ChannelCount)
        return;
    // Capture thread: the sound plays from the GUI thread, one request at a time.
    if (dlg->m_pages.motion->PlaySound(channel) && !dlg->m_soundPending.exchange(true) && wxTheApp)
        wxTheApp->CallAfter([dlg] { dlg->PlayMotionSound(); });
    // The motion of a camera set to invoke the alarm raises its alarm request; the alarm thread
    // switches the outputs the alarm settings map to it.
    if (dlg->m_alarm && dlg->m_pages.motion->InvokeAlarm(channel))
        dlg->m_alarm->Controller().RequestCamera(channel);
}

void MainDlg::OnPtzCommand(void* user, int channel, int command, int, int)
{
    auto* dlg = static_cast<MainDlg*>(user);
    if (!dlg || channel < 0 || channel >= ChannelCount || !engine_start::IsRemotePtzCommand(command))
        return;
    dlg->m_pages.ptz->SendPtzCommand(channel, command);
}
