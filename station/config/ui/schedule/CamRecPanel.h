#pragma once

#include <wx/panel.h>

#include "ConfigPageWindow.h"
#include "RecordSchedule.h"

class NormRecPanel;
class SpecRecPanel;
class SpeRecSetDlg;
class wxButton;
class wxRadioButton;

// The "Record Settings" page of the camera notebook: the mode (schedule or manual), the record
// type that clicks on the grids paint, the week grid and the special-date grid of the current
// camera, and the apply-to buttons that copy the current camera's tables to other cameras.
// Everything edited waits for SaveConfig; the model writes the files and applies the engine.
class CamRecPanel : public wxPanel, public ConfigPageWindow {
public:
    static constexpr int kGridId = 21030;
    static constexpr int kDateDialogId = 10042;

    CamRecPanel(wxWindow* parent, ConfigDialogServices& services, RecordScheduleModel& model);
    ~CamRecPanel() override;

    wxWindow* Window() override { return this; }
    void LoadConfig() override;
    void OnInitPage() override;
    void ShowCamera(int channel) override;
    void SaveConfig() override;

    // The record type of the chosen paint-type radio (none when NONE is chosen).
    int GetSelectedRecordType() const;

    NormRecPanel* WeekGrid() const { return m_normRecPanel; }
    SpecRecPanel* SpecialGrid() const { return m_specRecPanel; }
    SpeRecSetDlg* DateDialog() const { return m_speRecSetDlg; }

private:
    void CreateControls();
    // Enables the schedule controls in schedule mode and colours the legend by the mode.
    void ShowMode();
    void OnPaint(wxPaintEvent& event);
    void OnManualSelected(wxCommandEvent& event);
    void OnScheduleSelected(wxCommandEvent& event);
    void OnNormApplyToClick(wxCommandEvent& event);
    void OnSpecApplyToClick(wxCommandEvent& event);
    bool ChooseTargets(std::array<bool, kStationMaxChannels>& chosen);

    ConfigDialogServices& m_services;
    RecordScheduleModel& m_model;

    wxRadioButton* m_manualRadio = nullptr;
    wxRadioButton* m_scheduleRadio = nullptr;
    wxRadioButton* m_continuousRadio = nullptr;
    wxRadioButton* m_alarmRadio = nullptr;
    wxRadioButton* m_motionRadio = nullptr;
    wxRadioButton* m_noneRadio = nullptr;
    wxButton* m_normApplyTo = nullptr;
    wxButton* m_specApplyTo = nullptr;
    // Legend swatches by colour index: none, continuous, alarm, motion.
    wxWindow* m_legend[4] = {};

    SpeRecSetDlg* m_speRecSetDlg = nullptr;
    NormRecPanel* m_normRecPanel = nullptr;
    SpecRecPanel* m_specRecPanel = nullptr;
};
