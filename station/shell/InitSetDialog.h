#pragma once

#include <functional>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "InitSetSettings.h"

class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

enum {
    ID_INITSETDLG = 33100,
    ID_TIMER_INITSETDLG_STOP = 33101,
};

// The first-run dialog: video standard, display mode, the HTTP service and whether it shows
// again. ShowModal decides itself whether it is due (InitSetSettings::Decide); the getters give
// the values start-up runs with, chosen or stored.
class InitSetDialog : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(InitSetDialog);
    wxDECLARE_EVENT_TABLE();

public:
    InitSetDialog();
    InitSetDialog(wxWindow* parent, wxWindowID id = ID_INITSETDLG, const wxString& caption = _("Init settings"),
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(420, 400),
                  long style = wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxTAB_TRAVERSAL);

    bool Create(wxWindow* parent, wxWindowID id = ID_INITSETDLG, const wxString& caption = _("Init settings"),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(420, 400),
                long style = wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxTAB_TRAVERSAL);

    // The folder of SysBase.xml and NetBase.xml, "config" of the working folder unless set.
    void SetConfigFolder(const wxString& folder);

    // While the dialog is shown, check is asked every few hundred milliseconds; when it answers
    // true (the process was asked to stop) the dialog closes as if left without OK.
    void SetStopCheck(std::function<bool()> check);

    // Loads the settings and shows the dialog when due; wxID_OK when it is not shown.
    int ShowModal() override;

    int GetVideoStandard() const { return m_values.videoStandard; }
    int GetVideoMode() const { return m_values.videoMode; }
    const InitSetValues& GetValues() const { return m_values; }
    // What ShowModal decided at its last call.
    FirstRunDecision GetDecision() const { return m_decision; }

    // Loads both files into the values without showing anything (ShowModal's first step).
    void LoadSettings();

private:
    void Init();
    void CreateControls();
    void ShowValues();

    void OnInitDialog(wxInitDialogEvent& event);
    void OnStartHttpCheck(wxCommandEvent& event);
    void OnDontShowAgainCheck(wxCommandEvent& event);
    void OnOkClick(wxCommandEvent& event);
    void OnHttpPortText(wxCommandEvent& event);
    void OnStandardSelected(wxCommandEvent& event);
    void OnModeSelected(wxCommandEvent& event);
    void OnStopTimer(wxTimerEvent& event);

    wxCheckBox* m_startHttpBox = nullptr;
    wxCheckBox* m_dontShowAgainBox = nullptr;
    wxTextCtrl* m_httpPortField = nullptr;
    wxRadioButton* m_modeRadios[4] = {};
    wxRadioButton* m_palRadio = nullptr;
    wxRadioButton* m_ntscRadio = nullptr;

    wxString m_configFolder = "config";
    InitSetSettings m_settings;
    InitSetValues m_values;
    FirstRunDecision m_decision = FirstRunDecision::Skip;
    std::function<bool()> m_stopCheck;
    wxTimer m_stopTimer;
};
