#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "DdnsExports.h"
#include "CentredDialog.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

// What the main window hands the dialog at start: whether the DDNS logon was started, and the
// values it gave the engine (board identity, the service's host name and UDP port).
struct DdnsStartValues {
    bool logonStarted = false;
    std::array<uint8_t, 16> boardIdentity{};  // 15 bytes and a zero
    std::string serverName;                   // narrow text, shown as the registration domain
    int udpPort = 0;
};

// Shows whether the station is logged on to the DDNS service and registers a station name there.
// The waits for the service's answers run on a timer (status: up to 4 polls of 500 ms; register:
// up to 6 polls of 3000 ms), so the dialog keeps painting its progress lines while it waits.
class DDnsRegDlg : public CentredDialog {
public:
    enum { kId = 21200 };
    static constexpr int kStatusPolls = 4, kStatusPollMs = 500;
    static constexpr int kRegisterPolls = 6, kRegisterPollMs = 3000;

    DDnsRegDlg(wxWindow* parent, wxWindowID id = kId, const wxString& caption = _("DDns Register Dialog"),
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(450, 310),
               long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxSIMPLE_BORDER);

    // The engine's DDNS client; without one the dialog behaves as if no logon was started.
    void SetExports(DdnsExports* exports) { m_exports = exports; }
    void SetStartValues(const DdnsStartValues& values) { m_start = values; }
    const DdnsStartValues& StartValues() const { return m_start; }
    bool Registered() const { return m_registered; }

    static bool IsValidName(const wxString& name);

    // Run at every opening: clears the lines, shows the status and polls the logon answer.
    void UpdateStatus();
    // One poll of the answer being waited for; the poll timer calls it. Tests that do not run an
    // event loop switch the timer off and call this themselves.
    void AdvancePoll();
    bool Polling() const { return m_polling != Poll::None; }
    void SetManualPolling(bool manual) { m_manualPolling = manual; }

private:
    enum class Poll { None, Status, Register };

    void CreateControls();
    void ShowProgress(int poll);
    void StartPolling(Poll kind);
    void StopPolling();
    void PollStatus();
    void PollRegistration();
    void RegistrationOutcome(int code, int result);
    wxString CurrentName();
    void SetInfo(int line, const wxString& text);
    void Finish(int result);

    void OnInitDialog(wxInitDialogEvent& event);
    void OnRegisterClick(wxCommandEvent& event);
    void OnExitClick(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnPollTimer(wxTimerEvent& event);

    DdnsExports* m_exports = nullptr;
    DdnsStartValues m_start;
    bool m_registered = false;
    bool m_manualPolling = false;
    Poll m_polling = Poll::None;
    int m_pollCount = 0;
    wxString m_nameBeforeRegistering;
    wxTimer m_pollTimer;

    wxTextCtrl* m_name = nullptr;
    wxStaticText* m_domain = nullptr;
    wxStaticText* m_info[3] = {};
    wxStaticText* m_status = nullptr;
    wxButton* m_register = nullptr;
};
