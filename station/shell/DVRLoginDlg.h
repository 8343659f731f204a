#pragma once

#include <wx/dialog.h>

#include "LoginCheck.h"
#include "CentredDialog.h"
#include "IdleWhileShown.h"

class wxTextCtrl;

enum { ID_DVRLOGINDLG = 10041 };

// The station's login dialog: a user name and a password checked against the users page's eight
// slots. Ends with 1 after a successful login and 0 after cancel; each showing starts empty.
// The caller reads UserName() after a result of 1.
class DVRLoginDlg : public IdleWhileShown<CentredDialog> {
    wxDECLARE_DYNAMIC_CLASS(DVRLoginDlg);
    wxDECLARE_EVENT_TABLE();

public:
    DVRLoginDlg() = default;
    DVRLoginDlg(wxWindow* parent, wxWindowID id = ID_DVRLOGINDLG, const wxString& caption = _("Login Dialog"),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = wxCAPTION | wxTAB_TRAVERSAL);

    bool Create(wxWindow* parent, wxWindowID id = ID_DVRLOGINDLG, const wxString& caption = _("Login Dialog"),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = wxCAPTION | wxTAB_TRAVERSAL);

    // Who may log in: the users page's check of a name and password.
    void SetCredentialCheck(CredentialCheck check) { m_check = std::move(check); }

    const wxString& UserName() const { return m_userName; }

    // The login button's work: a refusal shows its message and the dialog stays; an accepted
    // login ends the modal dialog with 1.
    LoginResult TryLogin();

    // Empties both fields and gives the name the focus (each showing).
    void ResetFields();

private:
    void CreateControls();
    void OnInitDialog(wxInitDialogEvent& event);
    void OnNameText(wxCommandEvent& event);
    void OnPasswordText(wxCommandEvent& event);
    void OnLoginClick(wxCommandEvent& event);

    wxTextCtrl* m_nameField = nullptr;
    wxTextCtrl* m_passwordField = nullptr;
    wxString m_userName;
    wxString m_password;
    CredentialCheck m_check;
};
