#pragma once

#include <wx/panel.h>

#include "ConfigPageWindow.h"
#include "DeviceWindows.h"
#include "PtzSettingsModel.h"

class CamPtzPreviewPanel;
class SetSDDlg;
class wxButton;
class wxChoice;
class wxSpinCtrl;
class wxSpinEvent;

// The "PTZ Settings" page of the camera notebook: per camera the protocol, port, baud rate,
// address, send times and speeds, four test buttons that drive the camera with the values as
// shown (saved or not), and the button that opens the speed-dome dialog. The model keeps the
// values, writes "CamPtz.xml" and applies the saved cameras to the senders.
class CamPtzPanel : public wxPanel, public ConfigPageWindow {
public:
    static constexpr int kSpeedDomeDialogId = 35100;

    CamPtzPanel(wxWindow* parent, ConfigDialogServices& dialog, PtzSettingsModel& model);
    ~CamPtzPanel() override;

    wxWindow* Window() override { return this; }
    void LoadConfig() override { m_model.LoadConfig(); }
    void OnInitPage() override;
    void ShowCamera(int channel) override;
    void SaveConfig() override { m_model.SaveConfig(); }
    void StartPreview() override;
    void StopPreview() override;

    // The values the controls show, for the test buttons.
    PtzSendValues ShownValues() const;
    void TestPtzCommand(int command) { m_model.TestPtzCommand(command, ShownValues()); }

    // The one speed-dome dialog of the run (the live pad opens it too).
    SetSDDlg* SpeedDomeDialog() const { return m_setSDDlg; }
    CamPtzPreviewPanel* Preview() const { return m_preview; }

private:
    void CreateControls();
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnProtocolSelected(wxCommandEvent& event);
    void OnComSelected(wxCommandEvent& event);
    void OnBaudSelected(wxCommandEvent& event);
    void OnSendTimesSelected(wxCommandEvent& event);
    void OnAddressChanged(wxCommandEvent& event);
    void OnSpeedStep(wxSpinEvent& event);
    void OnSpeedText(wxCommandEvent& event);
    void OnSetSD(wxCommandEvent& event);

    ConfigDialogServices& m_dialog;
    PtzSettingsModel& m_model;
    wxChoice* m_protocol = nullptr;
    wxChoice* m_sendTimes = nullptr;
    wxSpinCtrl* m_address = nullptr;
    wxChoice* m_baudRate = nullptr;
    wxChoice* m_com = nullptr;
    wxSpinCtrl* m_panSpeed = nullptr;
    wxSpinCtrl* m_tiltSpeed = nullptr;
    CamPtzPreviewPanel* m_preview = nullptr;
    SetSDDlg* m_setSDDlg = nullptr;
    bool m_showing = false;  // controls being filled: their events are not edits
    device_windows::HoldButtons m_testButtons{[this](int command) { TestPtzCommand(command); }};
};
