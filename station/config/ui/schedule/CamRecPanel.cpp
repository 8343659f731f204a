/*
 * Builds the recording schedule page from its layout resource and keeps its controls in step with
 * RecordScheduleModel, which holds the settings. The two grids edit the model themselves and ask
 * the page, through a callback, which record type to paint. A change of camera or mode goes to the
 * model first and then through ShowCamera, which repaints both grids and ends in ShowMode. Control
 * pointers stay null when the layout does not load, so later code tests them before use.
 */
#include "CamRecPanel.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/xrc/xmlres.h>

#include "NormRecPanel.h"
#include "WindowLayout.h"
#include "SpeRecSetDlg.h"
#include "HolidayRecordGrid.h"

CamRecPanel::CamRecPanel(wxWindow* parent, ConfigDialogServices& services, RecordScheduleModel& model)
    : m_services(services), m_model(model)
{
    if (!LoadPanelLayout(this, parent, "ID_CONFIGDLG_CAMRECPANEL", wxID_ANY, wxDefaultPosition, wxSize(620, 562),
                         wxTAB_TRAVERSAL))
        return;
    CreateControls();
}

CamRecPanel::~CamRecPanel()
{
    // The date dialog is a top-level window: it goes with the page, not with the dialog's idle time.
    delete m_speRecSetDlg;
}

void CamRecPanel::CreateControls()
{
    m_manualRadio = XRCCTRL(*this, "ID_RADIOBUTTON_CAMRECPANEL_MANUAL", wxRadioButton);
    m_scheduleRadio = XRCCTRL(*this, "ID_RADIOBUTTON_CAMRECPANEL_SCHEDULE", wxRadioButton);
    // Each index must match the colour index that ShowMode passes to RecordTypeColour; swapping
    // two would put the wrong colour on a swatch.
    m_legend[1] = FindWindow(XRCID("ID_STATIC_CAMRECPANEL_CONTINUOUS"));
    m_legend[0] = FindWindow(XRCID("ID_STATIC_CAMRECPANEL_NONE"));
    m_normApplyTo = XRCCTRL(*this, "ID_BUTTON_CAMRECPANEL_NORMAPPLYTO", wxButton);
    m_specApplyTo = XRCCTRL(*this, "ID_BUTTON_CAMRECPANEL_SPECAPPLYTO", wxButton);
    m_continuousRadio = XRCCTRL(*this, "ID_RADIOBUTTON_CAMRECPANEL_CONTINUOUS", wxRadioButton);
    m_alarmRadio = XRCCTRL(*this, "ID_RADIOBUTTON_CAMRECPANEL_ALARM", wxRadioButton);
    m_motionRadio = XRCCTRL(*this, "ID_RADIOBUTTON_CAMRECPANEL_MOTION", wxRadioButton);
    m_noneRadio = XRCCTRL(*this, "ID_RADIOBUTTON_CAMRECPANEL_NONE", wxRadioButton);
    m_legend[2] = FindWindow(XRCID("ID_STATIC_CAMRECPANEL_ALARM"));
    m_legend[3] = FindWindow(XRCID("ID_STATIC_CAMRECPANEL_MOTION"));

    // Created before the special-date grid, which takes the dialog by reference, and reused for
    // each date asked for.
    m_speRecSetDlg = new SpeRecSetDlg(this, kDateDialogId, _("Time set"), wxPoint(0, 0), wxSize(400, 165),
                                      wxCAPTION | wxTAB_TRAVERSAL);
    // Evaluated at each press and drag, so the paint-type radios need no handlers: the next click
    // simply reads the radio that is on.
    auto paintType = [this] { return GetSelectedRecordType(); };
    m_normRecPanel = new NormRecPanel(this, kGridId, m_model, paintType);
    // The size equals the grid's own: 80 + 24 * 20 = 560 wide and 8 rows of 20 = 160 high. The
    // grid below has 5 rows, hence 100.
    m_normRecPanel->SetSize(25, 165, 560, 160);
    m_specRecPanel = new SpecRecPanel(this, kGridId, m_model, paintType, *m_speRecSetDlg);
    m_specRecPanel->SetSize(25, 382, 560, 100);

    Bind(wxEVT_PAINT, &CamRecPanel::OnPaint, this);
    Bind(wxEVT_RADIOBUTTON, &CamRecPanel::OnManualSelected, this, XRCID("ID_RADIOBUTTON_CAMRECPANEL_MANUAL"));
    Bind(wxEVT_RADIOBUTTON, &CamRecPanel::OnScheduleSelected, this, XRCID("ID_RADIOBUTTON_CAMRECPANEL_SCHEDULE"));
    Bind(wxEVT_BUTTON, &CamRecPanel::OnNormApplyToClick, this, XRCID("ID_BUTTON_CAMRECPANEL_NORMAPPLYTO"));
    Bind(wxEVT_BUTTON, &CamRecPanel::OnSpecApplyToClick, this, XRCID("ID_BUTTON_CAMRECPANEL_SPECAPPLYTO"));
}

void CamRecPanel::LoadConfig()
{
    m_model.LoadConfig();
}

void CamRecPanel::OnInitPage()
{
    if (m_continuousRadio)
        m_continuousRadio->SetValue(true);
    m_model.OnInitPage();
    // Runs after the model's OnInitPage, since it reads the current camera and the mode from the
    // model.
    ShowCamera(m_model.CurrentCamera());
    // The radios are one group: turning one on turns the other off.
    if (m_scheduleRadio && m_manualRadio)
        (m_model.ScheduleEnabled() ? m_scheduleRadio : m_manualRadio)->SetValue(true);
}

void CamRecPanel::ShowCamera(int channel)
{
    m_model.ShowCamera(channel);
    for (ScheduleGridPanel* grid : {static_cast<ScheduleGridPanel*>(m_normRecPanel),
                                    static_cast<ScheduleGridPanel*>(m_specRecPanel)}) {
        if (grid) {
            grid->Refresh(false);
            grid->Update();
        }
    }
    ShowMode();
}

void CamRecPanel::ShowMode()
{
    const bool schedule = m_model.ScheduleEnabled();
    for (wxWindow* control : std::initializer_list<wxWindow*>{m_normApplyTo, m_specApplyTo, m_continuousRadio,
                                                              m_alarmRadio, m_motionRadio, m_noneRadio})
        if (control)
            control->Enable(schedule);
    for (int index = 0; index < 4; ++index)
        if (m_legend[index]) {
            // Setting the colour alone does not repaint the swatch, hence the Refresh. In manual
            // mode index 3 gets the greyed 204, 192, 192 instead of 255, 0, 0.
            m_legend[index]->SetBackgroundColour(RecordTypeColour(index, schedule));
            m_legend[index]->Refresh();
        }
}

// Starts from none and lets a radio that is on replace it, so the NONE radio is not read and a
// missing radio counts as off.
int CamRecPanel::GetSelectedRecordType() const
{
    int type = KVL_RECORD_NONE;
    if (m_continuousRadio && m_continuousRadio->GetValue())
        type = KVL_RECORD_NORMAL;
    if (m_alarmRadio && m_alarmRadio->GetValue())
        type = KVL_RECORD_ALARM;
    if (m_motionRadio && m_motionRadio->GetValue())
        type = KVL_RECORD_MOTION;
    return type;
}

void CamRecPanel::SaveConfig()
{
    m_model.SaveConfig();
}

void CamRecPanel::OnPaint(wxPaintEvent&)
{
    // Draws nothing, but a paint handler must create a wxPaintDC to mark the area as painted;
    // without it Windows would keep sending paint events.
    wxPaintDC dc(this);
}

void CamRecPanel::OnScheduleSelected(wxCommandEvent& event)
{
    // The page is redrawn only when the model returns true; the repaint also switches the grids
    // between full and greyed colours.
    if (m_model.SelectSchedule(true))
        ShowCamera(m_model.CurrentCamera());
    event.Skip();
}

void CamRecPanel::OnManualSelected(wxCommandEvent& event)
{
    if (m_model.SelectSchedule(false))
        ShowCamera(m_model.CurrentCamera());
    event.Skip();
}

bool CamRecPanel::ChooseTargets(std::array<bool, kStationMaxChannels>& chosen)
{
    // No caption of its own: the chooser keeps the one its last user gave it; no camera preset.
    const std::array<bool, kStationMaxChannels> none{};
    chosen.fill(false);
    return m_services.ChooseChannels(wxString(), none, chosen);
}

void CamRecPanel::OnNormApplyToClick(wxCommandEvent& event)
{
    std::array<bool, kStationMaxChannels> chosen{};
    // A false answer from the chooser leaves the tables alone.
    if (ChooseTargets(chosen))
        m_model.CopyWeek(chosen);
    event.Skip();
}

void CamRecPanel::OnSpecApplyToClick(wxCommandEvent& event)
{
    std::array<bool, kStationMaxChannels> chosen{};
    if (ChooseTargets(chosen))
        m_model.CopySpecial(chosen);
    event.Skip();
}
