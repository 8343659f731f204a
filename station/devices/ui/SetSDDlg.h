#pragma once

#include <functional>

#include <wx/dialog.h>

#include "DeviceWindows.h"

class PspDlg;
class PtzSettingsModel;
class wxCheckBox;
class wxListCtrl;

// The speed-dome dialog of one camera: its presets (stored, changed, deleted and called), the
// dome's own special presets, its tour switch and hold buttons that move the dome.
class SetSDDlg : public wxDialog {
public:
    struct SelectedPreset {
        int row = -1;
        int number = 0;
        bool special = false;  // a row of the protocol's own presets ("*%d")
        wxString memo;
        bool inTour = false;
        int stayTime = 10;
    };

    SetSDDlg(wxWindow* parent, PtzSettingsModel& model, wxWindowID id, const wxString& title, const wxSize& size,
             long style);

    void SetChannel(int camera) { m_camera = camera; }
    int Channel() const { return m_camera; }
    void LoadPresets();
    // The first selected row; none: the message "Please select a Preset Pos!" and row -1.
    SelectedPreset GetSelectedPreset();
    // Shows the dialog modally (through runModal when set, for tests and embedding).
    int RunModal();
    void EndModal(int retCode) override;

    // What the dialog's buttons do.
    void OnSetPreset();
    void OnModifyPreset();
    void OnDeletePreset();
    void OnCallPreset();
    void OnMenu();
    void OnTour(bool on);
    void SendCommand(int command);

    // Fills the list from the model; called when the dialog opens.
    void FillList();

    wxListCtrl* PresetList() const { return m_list; }
    PspDlg* EditDialog() const { return m_pspDlg; }
    // Runs the edit dialog and returns its result; ShowModal unless replaced.
    std::function<int(PspDlg&)> runEditDialog;
    std::function<int(SetSDDlg&)> runModal;

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    // Empties the list down to its four columns.
    void ResetList();
    void InsertPresetRow(int number);
    void WriteRow(long row, int number);

    PtzSettingsModel& m_model;
    wxListCtrl* m_list = nullptr;
    wxCheckBox* m_tour = nullptr;
    int m_camera = -1;
    PspDlg* m_pspDlg = nullptr;
    device_windows::HoldButtons m_holdButtons{[this](int command) { SendCommand(command); }};
};
