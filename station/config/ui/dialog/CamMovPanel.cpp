/*
 * Connects the motion controls to a MotionModel and to the preview child window. ShowCamera copies
 * the model's values into the controls, and the control handlers write the user's changes back
 * through the model. Both directions go through m_currentCamera, which the preview also reads, so
 * the last accepted ShowCamera call decides which camera an edit lands on. The two mask radio
 * buttons change only the preview's edit mode, not the model.
 */
#include "CamMovPanel.h"

#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "CamMovPreviewPanel.h"
#include "WindowLayout.h"

CamMovPanel::CamMovPanel(wxWindow* parent, ConfigDialogServices& services, MotionModel& model) : m_model(model)
{
    // The layout must be loaded first, because the XRCCTRL lookups below search this window's
    // children. A control that the layout lacks leaves its pointer null, which is why later uses
    // test the pointers.
    LoadPanelLayout(this, parent, "ID_CONFIGDLG_CAMMOVPANEL");
    m_sensitivity = XRCCTRL(*this, "ID_SLIDER_CAMMOVPANEL_SENSIVITY", wxSlider);
    m_sensitivityText = XRCCTRL(*this, "wxID_STATIC_CAMMOVPANEL_SENSIVITY", wxStaticText);
    m_alarm = XRCCTRL(*this, "ID_CHECKBOX_CAMMOVPANEL_ALARM", wxCheckBox);
    m_mail = XRCCTRL(*this, "ID_CHECKBOX_CAMMOVPANEL_MAIL", wxCheckBox);
    m_playSound = XRCCTRL(*this, "ID_CHECKBOX_CAMMOVPANEL_PLAYSOUND", wxCheckBox);
    m_maskColour = XRCCTRL(*this, "ID_COLOURCTRL_CAMMOVPANEL_MASK", wxColourPickerCtrl);
    m_addMask = XRCCTRL(*this, "ID_RADIOBUTTON_CAMMOVPANEL_ADDMASK", wxRadioButton);
    m_delMask = XRCCTRL(*this, "ID_RADIOBUTTON_CAMMOVPANEL_DELMASK", wxRadioButton);

    // Command events travel up from the child controls to this panel, so binding here with the
    // control's id is enough and needs no control pointer.
    Bind(wxEVT_SLIDER, &CamMovPanel::OnSensitivity, this, XRCID("ID_SLIDER_CAMMOVPANEL_SENSIVITY"));
    Bind(wxEVT_CHECKBOX, &CamMovPanel::OnAlarm, this, XRCID("ID_CHECKBOX_CAMMOVPANEL_ALARM"));
    Bind(wxEVT_CHECKBOX, &CamMovPanel::OnMail, this, XRCID("ID_CHECKBOX_CAMMOVPANEL_MAIL"));
    Bind(wxEVT_CHECKBOX, &CamMovPanel::OnPlaySound, this, XRCID("ID_CHECKBOX_CAMMOVPANEL_PLAYSOUND"));
    Bind(wxEVT_BUTTON, &CamMovPanel::OnDelAll, this, XRCID("ID_BUTTON_CAMMOVPANEL_DELALL"));
    Bind(wxEVT_COLOURPICKER_CHANGED, &CamMovPanel::OnMaskColour, this, XRCID("ID_COLOURCTRL_CAMMOVPANEL_MASK"));
    Bind(wxEVT_RADIOBUTTON, &CamMovPanel::OnAddMask, this, XRCID("ID_RADIOBUTTON_CAMMOVPANEL_ADDMASK"));
    Bind(wxEVT_RADIOBUTTON, &CamMovPanel::OnDelMask, this, XRCID("ID_RADIOBUTTON_CAMMOVPANEL_DELMASK"));

    // The lambda reads m_currentCamera at the time of the call, so the preview follows ShowCamera
    // without being told of a change.
    m_preview = new CamMovPreviewPanel(this, services, model, [this] { return m_currentCamera; });
}

// ResetEditor puts the preview into add mode, and SetValue on a radio button sends no event, so
// the button is set here as well to keep the two in step.
void CamMovPanel::OnInitPage()
{
    m_model.OnInitPage();
    m_preview->ResetEditor();
    if (m_addMask)
        m_addMask->SetValue(true);
}

void CamMovPanel::ShowCamera(int channel)
{
    // An index outside 0..channelCount-1 leaves both the page and m_currentCamera as they were.
    if (channel < 0 || channel >= m_model.Context().channelCount)
        return;
    m_currentCamera = channel;
    const CameraMotionSettings& cam = m_model.Camera(channel);
    if (m_maskColour) {
        // The mask colour is read without a channel, so it is one colour shared by the cameras,
        // unlike the settings taken from cam.
        const RgbColour c = m_model.MaskColour();
        m_maskColour->SetColour(wxColour(c.red, c.green, c.blue));
    }
    if (m_alarm)
        m_alarm->SetValue(cam.invokeAlarm);
    if (m_mail)
        m_mail->SetValue(cam.sendMail);
    if (m_playSound)
        m_playSound->SetValue(cam.playSound);
    // The model converts in both directions, here and in SetSensitivityFromSlider, so the page
    // deals only in slider positions and never in the stored scale.
    const int position = MotionModel::SliderPosition(cam.sensitivity);
    if (m_sensitivity)
        m_sensitivity->SetValue(position);
    if (m_sensitivityText)
        m_sensitivityText->SetLabel(wxString::Format("%d", position));
}

void CamMovPanel::StartPreview()
{
    m_preview->StartPreview();
}

void CamMovPanel::StopPreview()
{
    m_preview->StopPreview();
}

void CamMovPanel::OnSensitivity(wxCommandEvent& event)
{
    m_model.SetSensitivityFromSlider(m_currentCamera, event.GetInt());
    // The label shows the raw slider position, the same scale that ShowCamera writes there.
    if (m_sensitivityText)
        m_sensitivityText->SetLabel(wxString::Format("%d", event.GetInt()));
    event.Skip();
}

void CamMovPanel::OnAlarm(wxCommandEvent& event)
{
    m_model.Edit(m_currentCamera).invokeAlarm = event.IsChecked();
    event.Skip();
}

void CamMovPanel::OnMail(wxCommandEvent& event)
{
    m_model.Edit(m_currentCamera).sendMail = event.IsChecked();
    event.Skip();
}

void CamMovPanel::OnPlaySound(wxCommandEvent& event)
{
    m_model.Edit(m_currentCamera).playSound = event.IsChecked();
    event.Skip();
}

void CamMovPanel::OnDelAll(wxCommandEvent& event)
{
    m_model.ClearMask(m_currentCamera);
    event.Skip();
}

void CamMovPanel::OnMaskColour(wxColourPickerEvent& event)
{
    const wxColour c = event.GetColour();
    m_model.SetMaskColour({c.Red(), c.Green(), c.Blue()});
    event.Skip();
}

void CamMovPanel::OnAddMask(wxCommandEvent& event)
{
    // An event with the button off selects kNone, in which the preview ignores presses and drags.
    m_preview->SetEditMode(event.IsChecked() ? CamMovPreviewPanel::kAdd : CamMovPreviewPanel::kNone);
    event.Skip();
}

void CamMovPanel::OnDelMask(wxCommandEvent& event)
{
    m_preview->SetEditMode(event.IsChecked() ? CamMovPreviewPanel::kDelete : CamMovPreviewPanel::kNone);
    event.Skip();
}
