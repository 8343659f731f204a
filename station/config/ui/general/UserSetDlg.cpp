/*
 * Collects a name and a password typed twice, and closes with OK only when Check finds nothing to
 * refuse. The caller first calls PrepareAdd or PrepareChange, then shows the dialog; opening it
 * empties the password entries. Text events copy each field into a string member, and OK checks
 * those members, not the fields. The dialog is hidden rather than destroyed at the end, so the
 * caller can still read Name and Password and reuse it.
 */
#include "UserSetDlg.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include "GeneralLayout.h"
#include "MessageBox.h"

using general_layout::Find;

UserSetDlg::UserSetDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxSize& size, long style)
{
    // Keeps command events of the dialog's controls from travelling on to the parent window's
    // handlers.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    LoadDialogLayout(this, parent, "ID_USERSETDLG", id, caption, wxDefaultPosition, size, style);
    CreateControls();
    Centre(wxBOTH);
}

void UserSetDlg::CreateControls()
{
    m_nameField = Find<wxTextCtrl>(this, "ID_TEXTCTRL_USERSETDLG_NAME");
    m_passwordField = Find<wxTextCtrl>(this, "ID_TEXTCTRL_USERSETDLG_PASSWORD");
    m_confirmField = Find<wxTextCtrl>(this, "ID_TEXTCTRL_USERSETDLG_CONFIRM");
    Bind(wxEVT_INIT_DIALOG, &UserSetDlg::OnInitDialog, this);
    Bind(wxEVT_TEXT, &UserSetDlg::OnNameText, this, XRCID("ID_TEXTCTRL_USERSETDLG_NAME"));
    Bind(wxEVT_TEXT, &UserSetDlg::OnPasswordText, this, XRCID("ID_TEXTCTRL_USERSETDLG_PASSWORD"));
    Bind(wxEVT_TEXT, &UserSetDlg::OnConfirmText, this, XRCID("ID_TEXTCTRL_USERSETDLG_CONFIRM"));
    Bind(wxEVT_BUTTON, &UserSetDlg::OnOkClick, this, XRCID("ID_BUTTON_USERSETDLG_OK"));
    Bind(wxEVT_BUTTON, &UserSetDlg::OnCancelClick, this, XRCID("ID_BUTTON_USERSETDLG_CANCEL"));
    SetEscapeId(XRCID("ID_BUTTON_USERSETDLG_CANCEL"));  // Esc is this button
}

wxString UserSetDlg::Check(const wxString& name, const wxString& password, const wxString& confirm)
{
    // This limit counts characters, so "bob" is refused and "anna" passes.
    if (name.length() < 4 || password.length() < 4 || confirm.length() < 4)
        return _("At least input 4 characters");
    // This one counts UTF-8 bytes: ten ideographs of 3 bytes make 30 and pass, eleven make 33 and
    // are refused. The confirmation needs no test of its own, since it must equal the password.
    if (name.utf8_str().length() > kMaxBytes || password.utf8_str().length() > kMaxBytes)
        return _("At most 31 bytes: please use a shorter name or password");
    if (password != confirm)
        return _("2 inputs are not identical");
    return wxString();
}

void UserSetDlg::PrepareAdd()
{
    // The members are cleared by hand because ChangeValue sends no text event that would update
    // them.
    m_name.clear();
    m_password.clear();
    SetTitle(_("Add user"));
    if (m_nameField) {
        m_nameField->Enable();
        m_nameField->ChangeValue(wxString());
    }
    if (m_passwordField)
        m_passwordField->ChangeValue(wxString());
}

void UserSetDlg::PrepareChange(const wxString& name)
{
    // Set directly, as the disabled field sends no text event; OK passes this name to Check like a
    // typed one.
    m_name = name;
    SetTitle(_("Change Password"));
    if (m_nameField) {
        m_nameField->ChangeValue(name);
        m_nameField->Disable();
    }
}

void UserSetDlg::OnInitDialog(wxInitDialogEvent& event)
{
    // The name stays as the caller set it; the password is always entered afresh.
    m_password.clear();
    m_confirm.clear();
    if (m_passwordField)
        m_passwordField->ChangeValue(wxString());
    if (m_confirmField)
        m_confirmField->ChangeValue(wxString());
    // The enabled state set by the Prepare method tells the two uses apart: a new user starts in
    // the name field, a password change in the password field.
    if (m_nameField && m_nameField->IsEnabled())
        m_nameField->SetFocus();
    else if (m_passwordField)
        m_passwordField->SetFocus();
    event.Skip();
}

void UserSetDlg::OnNameText(wxCommandEvent& event)
{
    m_name = event.GetString();
}

void UserSetDlg::OnPasswordText(wxCommandEvent& event)
{
    m_password = event.GetString();
}

void UserSetDlg::OnConfirmText(wxCommandEvent& event)
{
    m_confirm = event.GetString();
}

void UserSetDlg::OnOkClick(wxCommandEvent& /*event*/)
{
    const wxString refusal = Check(m_name, m_password, m_confirm);
    // A refusal leaves the dialog open with the entries intact, so they can be corrected.
    if (!refusal.empty()) {
        ShowMessage(refusal, _("Message"), wxOK, this);
        return;
    }
    Finish(1);
}

void UserSetDlg::OnCancelClick(wxCommandEvent& /*event*/)
{
    Finish(0);
}

// EndModal is valid only in a modal loop. Shown modeless, the dialog records the same result code
// and hides itself.
void UserSetDlg::Finish(int result)
{
    if (IsModal()) {
        EndModal(result);
    } else {
        SetReturnCode(result);
        Hide();
    }
}
