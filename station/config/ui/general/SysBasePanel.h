#pragma once

#include <functional>

#include <wx/panel.h>

#include "ConfigPageWindow.h"
#include "SystemModel.h"

class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxSpinEvent;
class wxTextCtrl;

// The "System" page of the configuration dialog: shows SystemModel's settings in its controls and
// turns control edits into model edits. Saving writes "config/SysBase.xml" and applies the
// settings (through the model) only when something was edited since the page was shown.
class SysBasePanel : public wxPanel, public ConfigPageWindow {
public:
    SysBasePanel(wxWindow* parent, ConfigDialogServices& services, SystemModel& model);

    wxWindow* Window() override { return this; }
    void LoadConfig() override { m_model.LoadConfig(); }
    void OnInitPage() override;
    void SaveConfig() override { m_model.SaveConfig(); }
    void ApplyConfig() { m_model.ApplyConfig(); }

    // What the ALARMSET button opens: the station's alarm controller dialog, which its owner
    // shows modally. Until one is set the button does nothing.
    void SetAlarmSetAction(std::function<void()> action) { m_alarmSetAction = std::move(action); }

    SystemModel& Model() { return m_model; }

private:
    void CreateControls();
    void ShowSettings();
    void EnableSnapControls();

    void OnInitDialog(wxInitDialogEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnText(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnCheck(wxCommandEvent& event);
    void OnAlarmSetClick(wxCommandEvent& event);
    void OnTvOutSetClick(wxCommandEvent& event);

    ConfigDialogServices& m_services;
    SystemModel& m_model;
    std::function<void()> m_alarmSetAction;

    wxChoice* m_resolution = nullptr;
    wxChoice* m_comPort = nullptr;
    wxChoice* m_baudRate = nullptr;
    wxChoice* m_location = nullptr;
    wxChoice* m_rebootWeek = nullptr;
    wxChoice* m_rebootHour = nullptr;
    wxChoice* m_rebootMinute = nullptr;
    wxChoice* m_shutdownWeek = nullptr;
    wxChoice* m_shutdownHour = nullptr;
    wxChoice* m_shutdownMinute = nullptr;
    wxTextCtrl* m_loop = nullptr;
    wxTextCtrl* m_numbers = nullptr;
    wxTextCtrl* m_interval = nullptr;
    wxSpinCtrl* m_from = nullptr;
    wxSpinCtrl* m_to = nullptr;
    wxSpinCtrl* m_packetLength = nullptr;
    wxSpinCtrl* m_preRecSecs = nullptr;
    wxCheckBox* m_snap = nullptr;
    wxCheckBox* m_playLiveAudio = nullptr;
    wxCheckBox* m_showInitSet = nullptr;
    wxCheckBox* m_autoRun = nullptr;
    wxCheckBox* m_blockCtrlAltDel = nullptr;
    wxCheckBox* m_blockAltTab = nullptr;
    wxCheckBox* m_hideTaskBar = nullptr;
    wxCheckBox* m_reboot = nullptr;
    wxCheckBox* m_shutdown = nullptr;
};
