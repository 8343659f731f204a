/*
 * Runs the DDNS registration dialog as a small state machine driven by one-shot timer polls. Each
 * opening goes through UpdateStatus, which clears the lines and, if a logon was started, polls for
 * the logon answer. A click on the register button checks the logon and the entered name, sends
 * the request and polls again until RegistrationOutcome reports the result. m_polling says which
 * answer is awaited, and the register button is disabled meanwhile. Closing only hides the dialog,
 * so m_registered carries over to the next opening.
 */
#include "DDnsRegDlg.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "DdnsNames.h"
#include "GeneralLayout.h"
#include "MessageBox.h"

using general_layout::Find;

namespace {

// The engine's "no answer yet" codes.
constexpr int kNoRegisterAnswer = -1769;
constexpr int kNoLogonAnswer = -1770;

// Light green or light red follows whether the logon was started, while the status text follows
// the engine's answer, so "Disconnected" can stand in green while the answer is pending.
const wxColour kLogonStartedColour(100, 255, 100);
const wxColour kNoLogonColour(255, 100, 100);

}  // namespace

DDnsRegDlg::DDnsRegDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                       const wxSize& size, long style)
    : m_pollTimer(this)
{
    LoadDialogLayout(this, parent, "ID_DDNSREGDLG", id, caption, wxDefaultPosition, size, style);
    if (pos != wxDefaultPosition)
        Move(pos);
    CreateControls();
    Centre();
}

// A control that the layout lacks stays null, so the code tests each pointer before using it.
void DDnsRegDlg::CreateControls()
{
    m_name = Find<wxTextCtrl>(this, "ID_DDNSREGDLG_TEXTCTRL_USERNAME");
    m_domain = Find<wxStaticText>(this, "wxID_DDNSREGDLG_STATIC_REGNAME");
    m_info[0] = Find<wxStaticText>(this, "wxID_DDNSREGDLG_STATIC_REGINFO_1");
    m_info[1] = Find<wxStaticText>(this, "wxID_DDNSREGDLG_STATIC_REGINFO_2");
    m_info[2] = Find<wxStaticText>(this, "wxID_DDNSREGDLG_STATIC_REGINFO_3");
    m_status = Find<wxStaticText>(this, "ID_STATIC_DDNSREGDLG_CONNECTSTATUS");
    m_register = Find<wxButton>(this, "ID_DDNSREGDLG_BUTTON_REGISTER");

    Bind(wxEVT_INIT_DIALOG, &DDnsRegDlg::OnInitDialog, this);
    Bind(wxEVT_BUTTON, &DDnsRegDlg::OnRegisterClick, this, XRCID("ID_DDNSREGDLG_BUTTON_REGISTER"));
    Bind(wxEVT_BUTTON, &DDnsRegDlg::OnExitClick, this, XRCID("ID_DDNSREGDLG_BUTTON_EXIT"));
    SetEscapeId(XRCID("ID_DDNSREGDLG_BUTTON_EXIT"));  // Esc is this button
    Bind(wxEVT_CLOSE_WINDOW, &DDnsRegDlg::OnClose, this);
    Bind(wxEVT_TIMER, &DDnsRegDlg::OnPollTimer, this, m_pollTimer.GetId());
}

bool DDnsRegDlg::IsValidName(const wxString& name)
{
    return ddns_names::IsValidName(name);
}

void DDnsRegDlg::OnInitDialog(wxInitDialogEvent& event)
{
    if (m_domain)
        m_domain->SetLabel(wxString::FromUTF8(m_start.serverName));
    UpdateStatus();
    event.Skip();
}

// The line must be 0 to 2, since it indexes m_info directly.
void DDnsRegDlg::SetInfo(int line, const wxString& text)
{
    if (m_info[line])
        m_info[line]->SetLabel(text);
}

void DDnsRegDlg::UpdateStatus()
{
    // Ends any wait left from before and enables the register button again; StartPolling below
    // disables it if a new wait begins.
    StopPolling();
    for (int line = 0; line < 3; ++line)
        SetInfo(line, wxString());
    if (m_name) {
        m_name->ChangeValue(wxString());
        m_name->Enable();
    }
    int result = 0, detail = 0;
    const bool answered = m_exports && m_exports->GetLogonResult(&result, &detail) == 0;
    if (m_status) {
        m_status->SetLabel(answered ? _("Connected") : _("Disconnected"));
        m_status->SetForegroundColour(m_start.logonStarted ? kLogonStartedColour : kNoLogonColour);
        m_status->Refresh();
    }
    // Both conditions matter: the poll methods use m_exports without testing it, so a wait may
    // start only when there is an engine client.
    if (m_start.logonStarted && m_exports)
        StartPolling(Poll::Status);
}

void DDnsRegDlg::StartPolling(Poll kind)
{
    m_polling = kind;
    m_pollCount = 0;
    if (m_register)
        m_register->Disable();  // one exchange with the service at a time
    // The timer fires once per start, so a poll that wants another has to start it again. With
    // manual polling it is not started and AdvancePoll must be called from outside.
    if (!m_manualPolling)
        m_pollTimer.StartOnce(kind == Poll::Status ? kStatusPollMs : kRegisterPollMs);
}

void DDnsRegDlg::StopPolling()
{
    m_pollTimer.Stop();
    m_polling = Poll::None;
    if (m_register)
        m_register->Enable();
}

void DDnsRegDlg::OnPollTimer(wxTimerEvent& /*event*/)
{
    AdvancePoll();
}

void DDnsRegDlg::AdvancePoll()
{
    if (m_polling == Poll::Status)
        PollStatus();
    else if (m_polling == Poll::Register)
        PollRegistration();
}

// Waits for the logon answer. A nonzero code counts as "not yet": polls 1 to 3 start the timer
// again and the fourth gives up, about 2 seconds after the opening, leaving the info lines empty.
void DDnsRegDlg::PollStatus()
{
    ++m_pollCount;
    int result = 0, detail = 0;
    if (m_exports->GetLogonResult(&result, &detail) != 0) {
        if (m_pollCount < kStatusPolls) {
            if (!m_manualPolling)
                m_pollTimer.StartOnce(kStatusPollMs);
        } else {
            StopPolling();
        }
        return;
    }
    StopPolling();
    // After a registration made in this dialog the logon answer can still say "not registered";
    // m_registered then takes precedence.
    if (result == KVL_DDNS_ANSWER_LOGON_REGISTERED || (result == KVL_DDNS_ANSWER_LOGON_NOT_REGISTERED && m_registered)) {
        if (m_name)
            m_name->ChangeValue(CurrentName());
        SetInfo(0, _("You have registered already!"));
    } else if (result == KVL_DDNS_ANSWER_LOGON_NOT_REGISTERED) {
        SetInfo(0, _("You have not registered!"));
    }
}

// The name held by the engine: the one from GetRegName once this dialog has registered, otherwise
// the one from the logon. An error code gives an empty string. It needs m_exports to be set.
wxString DDnsRegDlg::CurrentName()
{
    char field[ddns_names::kNameBytes] = {};
    const int code = m_registered ? m_exports->GetRegName(field) : m_exports->GetLogonName(field);
    return code == 0 ? ddns_names::FromField(field) : wxString();
}

// Goes from the cheapest check to the request itself: no wait running, logon started, logon
// answered and accepted, change confirmed if already registered, name different and valid. Nothing
// is sent until all of these have passed.
void DDnsRegDlg::OnRegisterClick(wxCommandEvent& /*event*/)
{
    if (Polling())
        return;
    if (!m_start.logonStarted || !m_exports) {
        ShowMessage(_("DDns service abnormity, please check you network!"), _("Error"), wxOK, this);
        return;
    }
    int result = 0, detail = 0;
    const int code = m_exports->GetLogonResult(&result, &detail);
    if (code == kNoLogonAnswer) {
        ShowMessage(_("DDns logon faild, please check you network!"), _("Error"), wxOK, this);
        return;
    }
    if (code != 0)
        return;
    if (result == KVL_DDNS_ANSWER_LOGON_REFUSED) {
        ShowMessage(_("DDns logon faild, error code 2!"), _("Error"), wxOK, this);
        return;
    }
    if (result == KVL_DDNS_ANSWER_LOGON_REGISTERED || m_registered) {
        if (ShowMessage(_("You have registered already, do you realy want change it?"), _("Info"),
                        wxYES_NO | wxICON_QUESTION, this) != wxYES)
            return;
    }
    const wxString entered = m_name ? m_name->GetValue() : wxString();
    // Kept in a member because RegistrationOutcome puts it back into the field if the service
    // reports the new name as taken. If no current name can be read it is empty, and an empty
    // entry then gets the "different name" message before the validity check is reached.
    m_nameBeforeRegistering = CurrentName();
    if (entered == m_nameBeforeRegistering) {
        ShowMessage(_("Please write a different name!"), _("Error"), wxOK, this);
        return;
    }
    if (!IsValidName(entered)) {
        ShowMessage(_("Please enter the name with number or minuscule in 12 character !"), _("Error"), wxOK, this);
        return;
    }
    m_exports->Register(entered.utf8_str().data());
    SetInfo(0, _("Connect the DDns Server..."));
    // The outcome is fetched by GetRegResult on later polls, the first one 3 seconds from now.
    StartPolling(Poll::Register);
}

// Polls 0, 1 and 2 fill the three lines in turn; polls 3 to 5 write the third line again. The
// texts follow the poll count, not anything the engine reports.
void DDnsRegDlg::ShowProgress(int poll)
{
    if (poll == 0)
        SetInfo(0, _("UDP Regiest..."));
    else if (poll == 1)
        SetInfo(1, _("Send Packet to the DDns Server..."));
    else
        SetInfo(2, _("Try TCP Regiest..."));
    Refresh();
}

void DDnsRegDlg::PollRegistration()
{
    int result = 0;
    const int code = m_exports->GetRegResult(&result);
    if (code == 0) {
        // Stopped before the outcome is shown, because the message box blocks there and Finish may
        // close the dialog.
        StopPolling();
        RegistrationOutcome(code, result);
        return;
    }
    ShowProgress(m_pollCount);
    ++m_pollCount;
    if (m_pollCount < kRegisterPolls) {
        if (!m_manualPolling)
            m_pollTimer.StartOnce(kRegisterPollMs);
        return;
    }
    StopPolling();
    RegistrationOutcome(code, result);
}

// Tells the user how the registration ended. Success closes the dialog with 1; the other outcomes
// handled here leave it open for another try.
void DDnsRegDlg::RegistrationOutcome(int code, int result)
{
    if (code == kNoRegisterAnswer) {
        const wxString text = _("Registered faild, please check you network!");
        ShowMessage(text, _("Info"), wxOK, this);
        SetInfo(0, text);
        SetInfo(1, wxString());
        SetInfo(2, wxString());
    } else if (code == 0 && result == KVL_DDNS_ANSWER_REGISTER_OK) {
        ShowMessage(_("Register success!"), _("Info"), wxOK, this);
        m_registered = true;
        Finish(1);
    } else if (code == 0 && result == KVL_DDNS_ANSWER_REGISTER_NAME_TAKEN) {
        ShowMessage(_("The name is registered already, please change another!"), _("Info"), wxOK, this);
        SetInfo(0, m_registered ? _("You have registered already!!") : wxString());
        SetInfo(1, wxString());
        SetInfo(2, wxString());
        if (m_name)
            m_name->ChangeValue(m_nameBeforeRegistering);
    } else if (code == 0 && result == KVL_DDNS_ANSWER_REGISTER_FAILED) {
        // The service refused the registration for a reason of its own.
        const wxString text = _("Register failed, please try again later!");
        ShowMessage(text, _("Info"), wxOK, this);
        SetInfo(0, text);
        SetInfo(1, wxString());
        SetInfo(2, wxString());
    }
}

// Ends the dialog with 1 after a registration and 0 otherwise. Polling stops first because the
// object outlives the closing and its timer could still fire while hidden. EndModal is valid only
// in a modal run, so a dialog shown the other way stores its code and hides.
void DDnsRegDlg::Finish(int result)
{
    StopPolling();
    if (IsModal()) {
        EndModal(result);
    } else {
        SetReturnCode(result);
        Hide();
    }
}

void DDnsRegDlg::OnExitClick(wxCommandEvent& /*event*/)
{
    Finish(0);
}

void DDnsRegDlg::OnClose(wxCloseEvent& /*event*/)
{
    Finish(0);
}
