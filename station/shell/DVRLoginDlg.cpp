/*
 * Gathers a user name and a password and runs them through the check the caller installed. Text
 * events copy each field into a member as it changes, so a login attempt reads the members and not
 * the controls. A refusal leaves both in place for another try. Success drops the password but
 * keeps the name, which the caller reads after the modal loop ends.
 */
#include "DVRLoginDlg.h"

#include <wx/button.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "CancelHandler.h"
#include "MessageBox.h"
#include "WindowLayout.h"

wxIMPLEMENT_DYNAMIC_CLASS(DVRLoginDlg, wxDialog);

wxBEGIN_EVENT_TABLE(DVRLoginDlg, wxDialog)
    EVT_INIT_DIALOG(DVRLoginDlg::OnInitDialog)
wxEND_EVENT_TABLE()

DVRLoginDlg::DVRLoginDlg(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style)
{
    Create(parent, id, caption, pos, size, style);
}

bool DVRLoginDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!LoadDialogLayout(this, parent, "ID_DVRLOGINDLG", id, caption, pos, size, style))
        return false;
    SetSize(size);
    CreateControls();
    // Centring comes after SetSize because the position depends on the final size.
    Centre(wxBOTH);
    return true;
}

void DVRLoginDlg::CreateControls()
{
    m_nameField = XRCCTRL(*this, "ID_TEXTCTRL_DVRLOGINDLG_NAME", wxTextCtrl);
    m_passwordField = XRCCTRL(*this, "ID_TEXTCTRL_DVRLOGINDLG_PASSWORD", wxTextCtrl);
    // A field the layout lacks stays null and gets no handler, which is why the text handlers use
    // their pointers unchecked.
    if (m_nameField)
        Bind(wxEVT_TEXT, &DVRLoginDlg::OnNameText, this, m_nameField->GetId());
    if (m_passwordField)
        Bind(wxEVT_TEXT, &DVRLoginDlg::OnPasswordText, this, m_passwordField->GetId());
    Bind(wxEVT_BUTTON, &DVRLoginDlg::OnLoginClick, this, XRCID("ID_BUTTON_DVRLOGINDLG_LOGIN"));
    Bind(wxEVT_BUTTON, &OnCancelClick, XRCID("ID_BUTTON_DVRLOGINDLG_CANCEL"));
    SetEscapeId(XRCID("ID_BUTTON_DVRLOGINDLG_CANCEL"));  // Esc is this button
    // Enter in either field logs in.
    if (auto* login = XRCCTRL(*this, "ID_BUTTON_DVRLOGINDLG_LOGIN", wxButton))
        login->SetDefault();
}

void DVRLoginDlg::ResetFields()
{
    if (m_nameField)
        m_nameField->SetValue(wxString());
    if (m_passwordField)
        m_passwordField->SetValue(wxString());
    // SetValue sends a text event that already updates the member; clearing here also covers a
    // field that is absent.
    m_userName.clear();
    m_password.clear();
    if (m_nameField)
        m_nameField->SetFocus();
}

void DVRLoginDlg::OnInitDialog(wxInitDialogEvent& event)
{
    ResetFields();
    event.Skip();
}

void DVRLoginDlg::OnNameText(wxCommandEvent& event)
{
    m_userName = m_nameField->GetValue();
    event.Skip();
}

void DVRLoginDlg::OnPasswordText(wxCommandEvent& event)
{
    m_password = m_passwordField->GetValue();
    event.Skip();
}

LoginResult DVRLoginDlg::TryLogin()
{
    const LoginResult result = CheckLoginInput(m_userName, m_password, m_check);
    if (result != LoginResult::Accepted) {
        ShowMessage(LoginMessage(result), "Message", wxOK | wxICON_INFORMATION, this);
        return result;
    }
    // The password is not kept once it has served.
    m_password.clear();
    // ChangeValue, unlike SetValue, sends no text event, so OnPasswordText does not run again
    // here.
    if (m_passwordField)
        m_passwordField->ChangeValue(wxString());
    // EndModal is valid only inside a modal loop; otherwise the caller gets just the result.
    if (IsModal())
        EndModal(1);
    return result;
}

void DVRLoginDlg::OnLoginClick(wxCommandEvent& event)
{
    TryLogin();
    event.Skip();
}
