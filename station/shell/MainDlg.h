#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "DisplayPanel.h"
#include "ModelPages.h"
#include "RecbaseConfigEngine.h"
#include "StationPages.h"

class EventLogStore;
class StationSettings;
class wxBitmapButton;
struct SYSTEMTIME;

enum {
    ID_MAINDLG = 10000,
    ID_TIMER_MAINDLG_STATUS = 20014,
    ID_TIMER_MAINDLG_MINUTE = 20040,
};

// The station's main window: brings the engine from initialised to running when it is shown,
// receives the engine's motion and PTZ callbacks, and stops everything in order on exit (or
// before a timed reboot or power-off).
class MainDlg : public wxDialog, public DisplayPanelOwner {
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

    void WritePlaybackSettings();
    void SaveManualRecordStates();
    // The orderly stop; runs once.
    void StopAll();

    // Asks for the orderly exit from any thread or a signal handler; the status timer carries it
    // out on the GUI thread without asking the operator.
    static void RequestExit();

    // The engine's callbacks; user is the main window.
    static void OnMotion(void* user, int channel, const SYSTEMTIME* frameTime);
    static void OnPtzCommand(void* user, int channel, int command, int param1, int param2);

private:
    void Init();
    void CreateControls();
    void PlaceControls();
    void SetNoVideoImages();
    void StartDdns();
    void PlayMotionSound();
    void EndRun();

    void OnInitDialog(wxInitDialogEvent& event);
    void OnExitClick(wxCommandEvent& event);
    void OnSnapClick(wxCommandEvent& event);
    void OnWholeScreenClick(wxCommandEvent& event);
    void OnStatusTimer(wxTimerEvent& event);
    void OnMinuteTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);

    RecbaseConfigEngine m_configEngine;
    MainStationSink m_stationSink;
    std::unique_ptr<StationSettings> m_settings;
    StationPages m_pages;
    std::unique_ptr<EventLogStore> m_eventLog;
    DisplayPanel* m_displayPanel = nullptr;
    wxBitmapButton* m_exitButton = nullptr;
    wxBitmapButton* m_snapButton = nullptr;
    wxBitmapButton* m_wholeScreenButton = nullptr;

    bool m_engineReady = false;
    bool m_engineReleased = false;
    bool m_stopped = false;
    bool m_rebootDone = false;
    bool m_powerOffDone = false;
    bool m_ddnsStarted = false;
    wxTimer m_statusTimer;
    wxTimer m_minuteTimer;
    wxString m_motionSoundPath;
    std::atomic<bool> m_soundPending{false};

    bool m_autoLogin = false;
    wxString m_currentUser = "admin";
    bool m_locked = true;
    std::array<int, kStationMaxChannels> m_recordStatus;
};
