#pragma once

#include <array>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "AlarmController.h"
#include "CentredDialog.h"
#include "IdleWhileShown.h"

class AlarmSettings;
class PtzSettingsModel;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxTextCtrl;

// The alarm controller's settings dialog: the port, the output hold time, the manual stop and,
// per camera, which inputs start its alarm recording and which outputs its motion switches on.
// Edits act on the live controller at once; OK writes them to "Alarm.xml", and the next
// opening reloads the file.
class AlarmSetDlg : public IdleWhileShown<CentredDialog> {
public:
    static constexpr int kId = 21600;
    static constexpr int kCameraRadioId = 21610;  // + camera 0..23
    static constexpr int kOutputBoxId = 21649;    // + output 1..16
    static constexpr int kInputBoxId = 21669;     // + input 1..16

    AlarmSetDlg(wxWindow* parent, AlarmSettings& settings, PtzSettingsModel& ptz, wxWindowID id = kId,
                const wxString& title = wxEmptyString, const wxSize& size = wxSize(820, 639),
                long style = wxCAPTION | wxTAB_TRAVERSAL);
    ~AlarmSetDlg() override;

    // Fills the controls from the file and the controller; runs when the dialog opens.
    void InitControls();
    bool DialogShown() const { return m_dialogShown; }
    int CurrentCamera() const { return m_currentCamera; }
    void ShowCameraMap(int camera);
    // The status line from the controller's state, while the dialog is shown.
    void UpdateStatusText();
    void EndModal(int retCode) override;

    // The dialog's handlers, by what they act on.
    void OnComPortSelected(int selection);
    void OnLastTimeSelected(int selection);
    void OnTest();
    void OnManualStop();
    void OnCameraSelected(int camera);
    void OnInputCheck(int input, bool on);    // input 1..16
    void OnOutputCheck(int output, bool on);  // output 1..16
    void OnOk();

private:
    void CreateControls();
    void Closed();

    AlarmSettings& m_settings;
    AlarmController& m_controller;
    PtzSettingsModel& m_ptz;
    wxChoice* m_comPort = nullptr;
    wxChoice* m_protocol = nullptr;
    wxChoice* m_lastTime = nullptr;
    wxTextCtrl* m_comState = nullptr;
    wxTextCtrl* m_procInfo = nullptr;
    wxChoice* m_stopAlarmOut = nullptr;
    std::array<wxRadioButton*, kAlarmCameras> m_cameraRadios{};
    std::array<wxCheckBox*, kAlarmPoints> m_inputBoxes{};
    std::array<wxCheckBox*, kAlarmPoints> m_outputBoxes{};
    wxTimer m_statusTimer;
    bool m_dialogShown = false;
    int m_currentCamera = 0;
};
