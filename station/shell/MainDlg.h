#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include <wx/bitmap.h>
#include <wx/font.h>

#include "ConfigDialogEngine.h"
#include "DeviceThreads.h"
#include "DisplayPanel.h"
#include "MainButtons.h"
#include "RecbaseDdnsExports.h"
#include "RecbaseDialogEngine.h"
#include "SysUserPanel.h"
#include "MinuteTicks.h"
#include "ModelPages.h"
#include "RecbaseConfigEngine.h"
#include "ScreenLayouts.h"
#include "StationPages.h"
#include "StatusPanelText.h"

class CCamCtrlPanel;
class AlarmSetDlg;
class AlarmSettings;
class CRadioButton;
class ConfigDlg;
class DVRLogDlg;
class DVRLoginDlg;
class EventLogStore;
class PtzPanel;
class StationCameraBar;
class StationSettings;
class NetBasePanel;
class wxBitmapButton;
class wxPanel;
struct SYSTEMTIME;

enum {
    ID_MAINDLG = 10000,
    ID_LAYOUT_BUTTON_FIRST = 20000,  // five layout buttons, 1 to 25 cells
    ID_TIMER_MAINDLG_STATUS = 20014,
    ID_TIMER_MAINDLG_MINUTE = 20040,
    ID_TIMER_MAINDLG_STOPCHECK = 20041,
    ID_MENU_LAYOUT_FIRST = 10080,  // layout menu entries, 1 to 25 cells
};

// The station's main window: brings the engine from initialised to running when it is shown,
// receives the engine's motion and PTZ callbacks, and stops everything in order on exit (or
// before a timed reboot or power-off). Its skinned button bar, layout buttons, camera bar and
// status panel stand where the layout record puts them; the logged-in user's rights decide
// which buttons work, and a locked station leaves only LOCK.
class MainDlg : public wxDialog, public DisplayPanelOwner, public ConfigDialogHost, public UsersPageHost {
    wxDECLARE_DYNAMIC_CLASS(MainDlg);
    wxDECLARE_EVENT_TABLE();

public:
    MainDlg();
    MainDlg(wxWindow* parent, wxWindowID id = ID_MAINDLG, const wxString& caption = _("MainDlg"),
            const wxPoint& pos = wxPoint(0, 0), const wxSize& size = wxSize(1024, 768),
            long style = wxNO_BORDER | wxTAB_TRAVERSAL | wxCLIP_CHILDREN);
    ~MainDlg() override;

    bool Create(wxWindow* parent, wxWindowID id = ID_MAINDLG, const wxString& caption = _("MainDlg"),
                const wxPoint& pos = wxPoint(0, 0), const wxSize& size = wxSize(1024, 768),
                long style = wxNO_BORDER | wxTAB_TRAVERSAL | wxCLIP_CHILDREN);

    DisplayPanel* GetDisplayPanel() { return m_displayPanel; }
    void SetEngineReady(bool ready) { m_engineReady = ready; }
    // True once the main window released the engine itself (before a timed reboot or power-off).
    bool EngineReleased() const { return m_engineReleased; }

    void SetFullScreen(bool wholeScreen) override;
    StationPages& Pages() override { return m_pages; }
    StationSettings& Settings() { return *m_settings; }

    // Control states of SetControlState.
    enum ControlState { ControlDisable = 0, ControlEnable = 1, ControlHide = 2, ControlShow = 3 };
    void SetControlState(wxWindow* control, int state);
    void SetButtonsState(int state);
    void LockButtonBar();
    void UnlockButtonBar();
    // Takes the current user's rights: disables what the user may not use (a name in no slot
    // locks the station).
    void ApplyUserRights();
    // Every settings page back to its stored values (before each showing of the configuration).
    void ReloadSettings();
    // The configuration dialog on the camera, system or network page (kConfigPageCamera, ...).
    void ShowConfigDlg(int page);
    void UpdateStatusPanel();

    // What the window shows, for its owner's checks.
    wxBitmapButton* Button(MainButton button) const { return m_buttons[static_cast<int>(button)]; }
    CRadioButton* LayoutButton(int index) const { return m_layoutButtons.at(index); }
    CCamCtrlPanel* CameraBar() const { return m_camCtrlPanel; }
    DVRLoginDlg* LoginDialog() const { return m_loginDlg; }
    DVRLogDlg* LogDialog() const { return m_logDlg; }
    ConfigDlg* ConfigDialog() const { return m_configDlg; }
    PtzPanel* PtzPad() const { return m_ptzPanel; }
    bool PtzPadShown() const { return m_ptzPadShown; }
    AlarmSetDlg* AlarmDialog() const { return m_alarmDlg; }

    // What the configuration dialog and its users page ask of the main window.
    int SelectedChannel() const override;
    void RepaintCameraBar() override;
    wxString LoginName() const override { return m_currentUser; }
    bool AskLogin(wxString& userName) override;
    void UsersChanged() override;
    wxPanel* StatusPanel() const { return m_infoPanel; }
    const wxBitmap& StatusPicture() const { return m_statusCanvas; }
    bool IsLocked() const { return m_locked; }
    const wxString& CurrentUser() const { return m_currentUser; }
    // The user logged in now; empty while the station is locked, when nobody is.
    wxString LoggedInUser() const { return m_locked ? wxString() : m_currentUser; }
    // What the status panel shows now, for its owner's checks.
    const std::vector<status_panel::Text>& StatusTexts() const { return m_statusTexts; }
    EventLogStore& EventLog() { return *m_eventLog; }
    // A login the dialog accepted for this name: enables the bar for that user's rights.
    void LoggedIn(const wxString& user);
    void Lock();

    void WritePlaybackSettings();
    void SaveManualRecordStates();
    // The orderly stop; runs once.
    void StopAll();

    // Asks for the orderly exit from any thread or a signal handler; the stop-check timer carries
    // it out on the GUI thread without asking the operator.
    static void RequestExit();

    // The engine's callbacks; user is the main window.
    static void OnMotion(void* user, int channel, const SYSTEMTIME* frameTime);
    static void OnPtzCommand(void* user, int channel, int command, int param1, int param2);

private:
    void Init();
    void CreateControls();
    void PlaceControls();
    void CreateLayoutButtons();
    void LoadFaces();
    void LoadBackgrounds();
    void MeasureStatusLabels();
    void HideUnusedButtons();
    void CreateConfigDialog();
    void CreateDeviceSettings();
    void CreateDeviceWindows();
    void SlidePtzPad(bool in);
    void ApplyPageRights(const UserEntry& user);
    void SetLockFace();
    // Locked: only LOCK answers; unlocked: the bar as the current user's rights allow. LOCK's
    // face follows.
    void SetLocked(bool locked);
    struct ButtonRow;
    static const std::array<ButtonRow, kMainButtonCount>& ButtonRows();
    bool PlacedShown(MainButton button) const;
    void SetNoVideoImages();
    void StartDdns();
    void PlayMotionSound();
    void EndRun();

    void OnInitDialog(wxInitDialogEvent& event);
    void OnExitClick(wxCommandEvent& event);
    void OnMinClick(wxCommandEvent& event);
    void OnCamCfgClick(wxCommandEvent& event);
    void OnSysCfgClick(wxCommandEvent& event);
    void OnNetCfgClick(wxCommandEvent& event);
    void OnLogClick(wxCommandEvent& event);
    void OnPlaybackClick(wxCommandEvent& event);
    void OnLockClick(wxCommandEvent& event);
    void OnSnapClick(wxCommandEvent& event);
    void OnWholeScreenClick(wxCommandEvent& event);
    void OnLoopClick(wxCommandEvent& event);
    void OnPtzClick(wxCommandEvent& event);
    void OnAlarmClick(wxCommandEvent& event);
    void OnOpenAllClick(wxCommandEvent& event);
    void OnCloseAllClick(wxCommandEvent& event);
    void OnLayoutMenuButton(wxCommandEvent& event);
    void OnLayoutSelect(wxCommandEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnInfoPanelPaint(wxPaintEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnStatusTimer(wxTimerEvent& event);
    void OnMinuteTimer(wxTimerEvent& event);
    void OnStopCheckTimer(wxTimerEvent& event);
    void OnStopRequestWake(wxThreadEvent& event);
    // A timed reboot or power-off: the open dialogs close first, one per stop-check tick from the
    // innermost out, then RunTimedPowerAction runs from this window's own loop.
    void CarryOutTimedPowerAction();
    // Stops the station, releases the engine and asks the system for the reboot or power-off.
    void RunTimedPowerAction(bool reboot);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    RecbaseConfigEngine m_configEngine;
    MainStationSink m_stationSink;
    std::unique_ptr<StationSettings> m_settings;
    StationPages m_pages;
    std::unique_ptr<EventLogStore> m_eventLog;
    DisplayPanel* m_displayPanel = nullptr;
    std::array<wxBitmapButton*, kMainButtonCount> m_buttons{};
    wxPanel* m_infoPanel = nullptr;
    std::array<CRadioButton*, screen_layouts::kCount> m_layoutButtons{};
    CCamCtrlPanel* m_camCtrlPanel = nullptr;
    std::unique_ptr<StationCameraBar> m_cameraBar;
    DVRLoginDlg* m_loginDlg = nullptr;
    DVRLogDlg* m_logDlg = nullptr;
    ConfigDlg* m_configDlg = nullptr;
    NetBasePanel* m_netPage = nullptr;
    RecbaseDdnsExports m_ddnsExports;
    std::unique_ptr<AlarmSettings> m_alarm;
    PtzPanel* m_ptzPanel = nullptr;
    AlarmSetDlg* m_alarmDlg = nullptr;
    // Declared after the settings they drive, so they end first.
    PtzCruiseThread m_cruiseThread;
    AlarmPollThread m_alarmThread;
    RecbaseDialogEngine m_dialogEngine;
    bool m_childrenCreated = false;
    bool m_ptzPadShown = false;
    bool m_minimised = false;

    wxBitmap m_lockFaces[2];  // locked, logged in
    wxBitmap m_ptzFaces[2];
    wxBitmap m_loopFaces[2];
    wxBitmap m_logo;
    wxBitmap m_background;
    wxBitmap m_infoBackground;
    wxBitmap m_ptzBackground;
    wxBitmap m_camBackground;

    status_panel::Geometry m_statusGeometry;
    wxFont m_labelFont;
    wxFont m_valueFont;
    wxBitmap m_statusCanvas;
    // What the canvas shows, so a tick that changes nothing draws nothing.
    std::vector<status_panel::Text> m_statusTexts;
    wxColour m_statusTextColour;

    bool m_engineReady = false;
    bool m_engineReleased = false;
    bool m_stopped = false;
    bool m_rebootDone = false;
    bool m_powerOffDone = false;
    bool m_ddnsStarted = false;
    wxTimer m_statusTimer;
    wxTimer m_minuteTimer;
    MinuteTicks m_minuteTicks;
    // Runs from a stop request (from the start when a request cannot wake this window) to the
    // run's end, closing open dialogs one per tick; past StopAll, which stops the two others: a
    // stop request after a timed reboot or power-off still ends the run.
    wxTimer m_stopCheckTimer;
    bool m_stopCheckPolling = false;  // the timer runs for the whole run: stop requests cannot wake
    bool m_stopRequestCarriedOut = false;
    enum class TimedPowerAction { None, Reboot, PowerOff };
    TimedPowerAction m_timedPowerAction = TimedPowerAction::None;  // due, waiting for dialogs to close
    wxString m_motionSoundPath;
    std::atomic<bool> m_soundPending{false};

    bool m_autoLogin = false;
    wxString m_currentUser = "admin";
    bool m_locked = true;
};
