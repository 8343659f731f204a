#pragma once

#include <array>

#include <wx/panel.h>

#include "CamVideoModel.h"
#include "ConfigPageWindow.h"

class CamVideoPreviewPanel;
class wxCheckBox;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxComboBox;
class wxRadioButton;
class wxSlider;
class wxTextCtrl;

// Notebook page 0 of the configuration dialog, "Video Settings": shows the current camera's
// video settings and turns control events into edits of the camera video model. Colour values
// and the audio gain reach the engine at once; everything else at the dialog's OK or Apply.
class CamVideoPanel : public wxPanel, public ConfigPageWindow {
public:
    CamVideoPanel(wxWindow* parent, ConfigDialogServices& services, CamVideoModel& model);

    wxWindow* Window() override { return this; }
    void LoadConfig() override { m_model.LoadConfig(); }
    void OnInitPage() override;
    void ShowCamera(int channel) override;
    void SaveConfig() override { m_model.SaveConfig(); }
    void StartPreview() override;
    void StopPreview() override;

    int CurrentCamera() const { return m_currentCamera; }
    CamVideoPreviewPanel* Preview() { return m_preview; }

private:
    // The four colour values and the gain: slider and text field of each.
    struct LevelControls {
        wxSlider* slider = nullptr;
        wxTextCtrl* text = nullptr;
    };
    static constexpr int kAmplifier = 4;

    void BindControls();
    void ShowLevel(int level, int value);
    int LevelValue(int level) const;
    void SetLevel(int level, int value);

    void OnEnable(wxCommandEvent& event);
    void OnName(wxCommandEvent& event);
    void OnQuality(wxCommandEvent& event);
    void OnDayFps(wxCommandEvent& event);
    void OnNightFps(wxCommandEvent& event);
    void OnRecordAudio(wxCommandEvent& event);
    void OnRecordParamsApplyTo(wxCommandEvent& event);
    void OnAudioApplyTo(wxCommandEvent& event);
    void OnLevelSlider(wxCommandEvent& event, int level);
    void OnLevelText(wxCommandEvent& event, int level);
    void OnColourDefault(wxCommandEvent& event);
    void OnDisplayColour(wxColourPickerEvent& event);
    void OnAddCover(wxCommandEvent& event);
    void OnDelCover(wxCommandEvent& event);
    void OnDelAll(wxCommandEvent& event);

    ConfigDialogServices& m_services;
    CamVideoModel& m_model;
    int m_currentCamera = 0;
    CamVideoPreviewPanel* m_preview = nullptr;

    wxCheckBox* m_enable = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxComboBox* m_quality = nullptr;
    wxComboBox* m_dayFps = nullptr;
    wxComboBox* m_nightFps = nullptr;
    wxCheckBox* m_recordAudio = nullptr;
    std::array<LevelControls, 5> m_levels{};
    wxColourPickerCtrl* m_normalColour = nullptr;
    wxColourPickerCtrl* m_selectedColour = nullptr;
    wxColourPickerCtrl* m_maskColour = nullptr;
    wxRadioButton* m_addCover = nullptr;
    wxRadioButton* m_delCover = nullptr;
};
