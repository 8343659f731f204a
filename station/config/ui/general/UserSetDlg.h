#pragma once

#include <wx/dialog.h>

#include "CentredDialog.h"

class wxTextCtrl;

// The name and password dialog of the users page: a name and a password entered twice. It ends
// with 1 on OK when the entries pass Check, with 0 on Cancel.
class UserSetDlg : public CentredDialog {
public:
    enum { kId = 10040 };
    static constexpr size_t kMaxBytes = 31;  // what the engine's network server keeps of each

    UserSetDlg(wxWindow* parent, wxWindowID id = kId, const wxString& caption = _("Add user"),
               const wxSize& size = wxSize(380, 300), long style = wxCAPTION | wxTAB_TRAVERSAL);

    // The refusal for the entries, or empty when they are acceptable: each at least 4 and at most
    // 31 bytes long, the password entered the same way twice.
    static wxString Check(const wxString& name, const wxString& password, const wxString& confirm);

    // Prepares the dialog for a new user (the name is entered) or for a new password of name.
    void PrepareAdd();
    void PrepareChange(const wxString& name);

    const wxString& Name() const { return m_name; }
    const wxString& Password() const { return m_password; }

private:
    void CreateControls();
    void OnInitDialog(wxInitDialogEvent& event);
    void OnNameText(wxCommandEvent& event);
    void OnPasswordText(wxCommandEvent& event);
    void OnConfirmText(wxCommandEvent& event);
    void OnOkClick(wxCommandEvent& event);
    void OnCancelClick(wxCommandEvent& event);
    void Finish(int result);

    wxTextCtrl* m_nameField = nullptr;
    wxTextCtrl* m_passwordField = nullptr;
    wxTextCtrl* m_confirmField = nullptr;
    wxString m_name, m_password, m_confirm;
};
