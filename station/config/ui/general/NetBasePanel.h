#pragma once

#include <wx/panel.h>

#include "ConfigPageWindow.h"
#include "NetworkModel.h"

class DDnsRegDlg;
class wxCheckBox;
class wxChoice;
class wxTextCtrl;

// The network page of the configuration dialog: shows NetworkModel's values, turns edits into
// model edits (a port text counts only when it reads as 1..65535), shows the router port
// mapping's result and opens the DDNS registration dialog, which it owns.
class NetBasePanel : public wxPanel, public ConfigPageWindow {
public:
    NetBasePanel(wxWindow* parent, ConfigDialogServices& services, NetworkModel& model);

    wxWindow* Window() override { return this; }
    void LoadConfig() override { m_model.LoadConfig(); }
    void OnInitPage() override;
    void SaveConfig() override { m_model.SaveConfig(); }
    void ApplyConfig() { m_model.ApplyConfig(); }

    // The registration dialog; the main window hands it the engine's DDNS client and the start
    // values once DDNS is started.
    DDnsRegDlg& DdnsDialog() { return *m_ddnsRegDlg; }
    NetworkModel& Model() { return m_model; }

private:
    void CreateControls();
    void EnableSendTimes();
    void ShowPorts();

    void OnInitDialog(wxInitDialogEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnText(wxCommandEvent& event);
    void OnPortFocusLost(wxFocusEvent& event);
    void OnSendPicClick(wxCommandEvent& event);
    void OnRegisterClick(wxCommandEvent& event);

    ConfigDialogServices& m_services;
    NetworkModel& m_model;
    DDnsRegDlg* m_ddnsRegDlg = nullptr;

    wxChoice* m_domainChoice = nullptr;
    wxChoice* m_streamType = nullptr;
    wxChoice* m_quality = nullptr;
    wxTextCtrl* m_smtp = nullptr;
    wxTextCtrl* m_mailUser = nullptr;
    wxTextCtrl* m_mailPassword = nullptr;
    wxTextCtrl* m_receiver = nullptr;
    wxTextCtrl* m_caption = nullptr;
    wxTextCtrl* m_httpPort = nullptr;
    wxTextCtrl* m_controlPort = nullptr;
    wxTextCtrl* m_transportPort = nullptr;
    wxTextCtrl* m_sendTimes = nullptr;
    wxTextCtrl* m_upnpResult = nullptr;
    wxCheckBox* m_sendPicture = nullptr;
};
