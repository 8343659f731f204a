#pragma once

#include <wx/panel.h>

#include "ConfigPageWindow.h"
#include "MotionModel.h"

class CamMovPreviewPanel;
class wxCheckBox;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxRadioButton;
class wxSlider;
class wxStaticText;

// Notebook page 1 of the configuration dialog, "Motion Detect": the current camera's motion
// actions and sensitivity, and the watched blocks painted on the preview. Nothing reaches the
// engine before the dialog's OK or Apply.
class CamMovPanel : public wxPanel, public ConfigPageWindow {
public:
    CamMovPanel(wxWindow* parent, ConfigDialogServices& services, MotionModel& model);

    wxWindow* Window() override { return this; }
    void LoadConfig() override { m_model.LoadConfig(); }
    void OnInitPage() override;
    void ShowCamera(int channel) override;
    void SaveConfig() override { m_model.SaveConfig(); }
    void StartPreview() override;
    void StopPreview() override;

    int CurrentCamera() const { return m_currentCamera; }
    CamMovPreviewPanel* Preview() { return m_preview; }

private:
    void OnSensitivity(wxCommandEvent& event);
    void OnAlarm(wxCommandEvent& event);
    void OnMail(wxCommandEvent& event);
    void OnPlaySound(wxCommandEvent& event);
    void OnDelAll(wxCommandEvent& event);
    void OnMaskColour(wxColourPickerEvent& event);
    void OnAddMask(wxCommandEvent& event);
    void OnDelMask(wxCommandEvent& event);

    MotionModel& m_model;
    int m_currentCamera = 0;
    CamMovPreviewPanel* m_preview = nullptr;
    wxSlider* m_sensitivity = nullptr;
    wxStaticText* m_sensitivityText = nullptr;
    wxCheckBox* m_alarm = nullptr;
    wxCheckBox* m_mail = nullptr;
    wxCheckBox* m_playSound = nullptr;
    wxColourPickerCtrl* m_maskColour = nullptr;
    wxRadioButton* m_addMask = nullptr;
    wxRadioButton* m_delMask = nullptr;
};
