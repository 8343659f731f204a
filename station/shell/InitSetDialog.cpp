/*
 * Runs the first-run dialog on a working copy of the settings. ShowModal loads the files through
 * m_settings, copies the values into m_values and lets Decide say whether a window is needed. When
 * it is, the init event puts m_values into the controls, the handlers write changes back into
 * m_values, and OK checks the port and saves. Until OK, edits stay in memory. SetConfigFolder and
 * SetStopCheck have to be called before ShowModal to count for that run.
 */
#include "InitSetDialog.h"

#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "MessageBox.h"
#include "WindowLayout.h"

namespace {

// The display modes in the order of their radio buttons: overlay 1, overlay 2, YUV, RGB.
const char* const kModeRadioNames[4] = {
    "ID_RADIOBUTTON_INITSETDLG_VIDEO_OVERLAY1",
    "ID_RADIOBUTTON_INITSETDLG_VIDEO_OVERLAY2",
    "ID_RADIOBUTTON_INITSETDLG_VIDEO_YUV",
    "ID_RADIOBUTTON_INITSETDLG_VIDEO_RGB",
};
// An index into kModeRadioNames and also the highest valid mode, so ShowValues uses it both as the
// upper bound and as the fallback.
constexpr int kRgbMode = 3;
// A stop request that comes just after a tick waits for the next one, about 300 ms.
constexpr int kStopCheckMs = 300;

}  // namespace

// Creation by class name goes through the default constructor, so such an object still needs
// Create before it can be shown.
wxIMPLEMENT_DYNAMIC_CLASS(InitSetDialog, wxDialog);

wxBEGIN_EVENT_TABLE(InitSetDialog, wxDialog)
    EVT_INIT_DIALOG(InitSetDialog::OnInitDialog)
    EVT_TIMER(ID_TIMER_INITSETDLG_STOP, InitSetDialog::OnStopTimer)
wxEND_EVENT_TABLE()

InitSetDialog::InitSetDialog()
{
    Init();
}

InitSetDialog::InitSetDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style)
{
    Init();
    Create(parent, id, caption, pos, size, style);
}

void InitSetDialog::Init()
{
    m_values = InitSetValues();
    m_decision = FirstRunDecision::Skip;
    // The owner and id route the ticks to the EVT_TIMER entry above; without them OnStopTimer
    // would not run.
    m_stopTimer.SetOwner(this, ID_TIMER_INITSETDLG_STOP);
}

bool InitSetDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                           const wxSize& size, long style)
{
    // Keeps the controls' command events from travelling on to the parent window, although the
    // handlers here call Skip.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!LoadDialogLayout(this, parent, "ID_INITSETDLG", id, caption, pos, size, style))
        return false;
    SetSize(size);
    // The look-ups search the dialog's children, so they come after the layout has been loaded.
    CreateControls();
    return true;
}

// A control that the layout lacks gives a null pointer, which is why the code further down tests
// the pointers before use.
void InitSetDialog::CreateControls()
{
    m_startHttpBox = XRCCTRL(*this, "ID_CHECKBOX_INITSETDLG_STARTHTTP", wxCheckBox);
    m_dontShowAgainBox = XRCCTRL(*this, "ID_CHECKBOX_INITSETDLG_DONTSHOWAGAIN", wxCheckBox);
    m_httpPortField = XRCCTRL(*this, "ID_TEXTCTRL_INITSETDLG_HTTPPORT", wxTextCtrl);
    for (int mode = 0; mode < 4; ++mode)
        m_modeRadios[mode] = XRCCTRL(*this, kModeRadioNames[mode], wxRadioButton);
    m_palRadio = XRCCTRL(*this, "ID_RADIOBUTTON_INITSETDLG_PAL", wxRadioButton);
    m_ntscRadio = XRCCTRL(*this, "ID_RADIOBUTTON_INITSETDLG_NTSC", wxRadioButton);

    Bind(wxEVT_CHECKBOX, &InitSetDialog::OnStartHttpCheck, this, XRCID("ID_CHECKBOX_INITSETDLG_STARTHTTP"));
    Bind(wxEVT_CHECKBOX, &InitSetDialog::OnDontShowAgainCheck, this, XRCID("ID_CHECKBOX_INITSETDLG_DONTSHOWAGAIN"));
    Bind(wxEVT_BUTTON, &InitSetDialog::OnOkClick, this, XRCID("ID_BUTTON_INITSETDLG_OK"));
    Bind(wxEVT_TEXT, &InitSetDialog::OnHttpPortText, this, XRCID("ID_TEXTCTRL_INITSETDLG_HTTPPORT"));
    Bind(wxEVT_RADIOBUTTON, &InitSetDialog::OnStandardSelected, this, XRCID("ID_RADIOBUTTON_INITSETDLG_PAL"));
    Bind(wxEVT_RADIOBUTTON, &InitSetDialog::OnStandardSelected, this, XRCID("ID_RADIOBUTTON_INITSETDLG_NTSC"));
    for (const char* name : kModeRadioNames)
        Bind(wxEVT_RADIOBUTTON, &InitSetDialog::OnModeSelected, this, XRCID(name));
}

void InitSetDialog::SetConfigFolder(const wxString& folder)
{
    m_configFolder = folder;
}

void InitSetDialog::LoadSettings()
{
    // A fresh object picks up the current m_configFolder, and values missing from the files fall
    // back to the defaults instead of those of an earlier load.
    m_settings = InitSetSettings(m_configFolder);
    m_settings.Load();
    m_values = m_settings.Values();
}

int InitSetDialog::ShowModal()
{
    LoadSettings();
    // Decide works on what LoadSettings has just read, so it comes second. It may also write to
    // the system file, to clear the reboot mark.
    m_decision = m_settings.Decide();
    if (m_decision != FirstRunDecision::Show)
        return wxID_OK;
    // Without a check there is nothing to poll and the timer stays off.
    if (m_stopCheck)
        m_stopTimer.Start(kStopCheckMs);
    // It shows before any other window, with no owner: in the middle of the screen.
    Centre(wxBOTH);
    const int result = wxDialog::ShowModal();
    m_stopTimer.Stop();
    return result;
}

void InitSetDialog::SetStopCheck(std::function<bool()> check)
{
    m_stopCheck = std::move(check);
}

void InitSetDialog::OnStopTimer(wxTimerEvent&)
{
    // EndModal is valid only inside the modal loop, hence the IsModal test. The timer is stopped
    // first so that no further tick tries to end the dialog again. Nothing is saved on this path.
    if (m_stopCheck && m_stopCheck() && IsModal()) {
        m_stopTimer.Stop();
        EndModal(wxID_CANCEL);
    }
}

void InitSetDialog::ShowValues()
{
    // A radio group always shows one choice; a stored mode outside the four would otherwise be
    // saved again unseen by OK, so the dialog offers the RGB mode, which needs no overlay.
    if (m_values.videoMode < 0 || m_values.videoMode > kRgbMode)
        m_values.videoMode = kRgbMode;
    // The index is within 0..3 by now. A stored mode of 7, for example, has become 3 in m_values
    // itself, so RGB is selected here and 3 is what OK would save.
    if (wxRadioButton* mode = m_modeRadios[m_values.videoMode])
        mode->SetValue(true);
    wxRadioButton* standard = m_values.videoStandard != 0 ? m_palRadio : m_ntscRadio;
    if (standard)
        standard->SetValue(true);
    if (m_startHttpBox)
        m_startHttpBox->SetValue(m_values.startHttp);
    // ChangeValue sends no text event, whereas SetValue would run OnHttpPortText for a change the
    // operator did not make.
    if (m_httpPortField)
        m_httpPortField->ChangeValue(wxString::Format("%d", m_values.httpPort));
    // The box asks the opposite of what is stored: ticked means showInitSet is false.
    if (m_dontShowAgainBox)
        m_dontShowAgainBox->SetValue(!m_values.showInitSet);
}

void InitSetDialog::OnInitDialog(wxInitDialogEvent& event)
{
    ShowValues();
    // Skip lets the default handling of the init event in wxDialog run as well.
    event.Skip();
}

void InitSetDialog::OnStartHttpCheck(wxCommandEvent& event)
{
    m_values.startHttp = event.IsChecked();
    // Greying out the field does not clear it: OK still reads and checks its text.
    if (m_httpPortField)
        m_httpPortField->Enable(m_values.startHttp);
    event.Skip();
}

void InitSetDialog::OnDontShowAgainCheck(wxCommandEvent& event)
{
    m_values.showInitSet = !event.IsChecked();
    event.Skip();
}

// Follows the typing without judging the range, since a number may be half typed. Text that does
// not start with a number leaves the last one in m_values; OnOkClick therefore reads the field
// again.
void InitSetDialog::OnHttpPortText(wxCommandEvent& event)
{
    int port = 0;
    if (InitSetSettings::ParsePort(event.GetString(), port))
        m_values.httpPort = port;
    event.Skip();
}

void InitSetDialog::OnStandardSelected(wxCommandEvent& event)
{
    // Both standard buttons share this handler, so the id of the sender tells them apart.
    m_values.videoStandard = event.GetId() == XRCID("ID_RADIOBUTTON_INITSETDLG_PAL") ? 1 : 0;
    event.Skip();
}

void InitSetDialog::OnModeSelected(wxCommandEvent& event)
{
    // The position in kModeRadioNames is the stored mode number, so reordering the table would
    // change the meaning of saved settings.
    for (int mode = 0; mode < 4; ++mode)
        if (event.GetId() == XRCID(kModeRadioNames[mode]))
            m_values.videoMode = mode;
    event.Skip();
}

void InitSetDialog::OnOkClick(wxCommandEvent& event)
{
    // The port is taken from what the field shows now: an emptied field must not save the last
    // number it held.
    int port = m_values.httpPort;
    const bool readable = !m_httpPortField || InitSetSettings::ParsePort(m_httpPortField->GetValue(), port);
    // Two separate refusals: "abc" cannot be read at all, while "70000" can be read but lies above
    // 65535. Either way the method returns before anything is saved.
    if (!readable || !InitSetSettings::IsValidHttpPort(port)) {
        ShowMessage(_("invalid HTTP port!"), "Message", wxOK | wxICON_INFORMATION, this);
        event.Skip();
        return;
    }
    m_values.httpPort = port;
    m_settings.Save(m_values);
    event.Skip();
    EndDialog(wxID_OK);
}
