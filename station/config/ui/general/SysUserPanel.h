#pragma once

#include <array>

#include <wx/panel.h>

#include "ConfigPageWindow.h"
#include "UsersModel.h"

class UserSetDlg;
class wxButton;
class wxCheckBox;
class wxListBox;
class wxTextCtrl;

// What the users page needs of the main window.
class UsersPageHost {
public:
    virtual ~UsersPageHost() = default;
    // The logged-in user's name; taken at every showing of the page.
    virtual wxString LoginName() const = 0;
    // Shows the station's login dialog for choosing the automatic-logon user; true with the name
    // that logged in there, false when it was cancelled.
    virtual bool AskLogin(wxString& userName) = 0;
    // The table on disk changed (a save with edits, or a password change, which is written at
    // once). The engine's network server gets the users at the next start of the station.
    virtual void UsersChanged() {}
};

// Asks for a new user's name and password, or for a new password; the page's UserSetDlg unless
// another is set.
class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    virtual bool AskNewUser(wxString& name, wxString& password) = 0;
    virtual bool AskNewPassword(const wxString& name, wxString& password) = 0;
};

// The users page of the configuration dialog, a thin window over UsersModel: eight user slots
// with their rights, adding and deleting users (administrator only), changing a password given
// the current one, and the automatic logon.
class SysUserPanel : public wxPanel, public ConfigPageWindow {
public:
    enum { kId = 10039 };
    static constexpr int kNoSlot = 999;

    SysUserPanel(wxWindow* parent, ConfigDialogServices& services, UsersModel& model, UsersPageHost& host);
    ~SysUserPanel() override;

    wxWindow* Window() override { return this; }
    void LoadConfig() override { m_model.LoadConfig(); }
    void OnInitPage() override;
    void SaveConfig() override;

    // Replaces the name and password dialog (tests); null goes back to UserSetDlg.
    void SetUserPrompt(UserPrompt* prompt);
    UserSetDlg& UserDialog() { return *m_userSetDlg; }
    UsersModel& Model() { return m_model; }
    int SelectedSlot() const { return m_selectedSlot; }

private:
    class DialogPrompt;

    void CreateControls();
    void FillUserList();
    void UpdateUserControls();
    void Select(const wxString& name);
    void ChangePassword();
    bool Admin() const;

    void OnInitDialog(wxInitDialogEvent& event);
    void OnUserSelected(wxCommandEvent& event);
    void OnModifyClick(wxCommandEvent& event);
    void OnAddUserClick(wxCommandEvent& event);
    void OnDeleteUserClick(wxCommandEvent& event);
    void OnRightCheck(wxCommandEvent& event);
    void OnAutoLogonCheck(wxCommandEvent& event);

    ConfigDialogServices& m_services;
    UsersModel& m_model;
    UsersPageHost& m_host;
    UserSetDlg* m_userSetDlg = nullptr;
    std::unique_ptr<UserPrompt> m_dialogPrompt;
    UserPrompt* m_prompt = nullptr;

    wxString m_loginName;
    wxString m_selectedName;
    int m_selectedSlot = kNoSlot;

    wxListBox* m_users = nullptr;
    wxButton* m_add = nullptr;
    wxButton* m_modify = nullptr;
    wxButton* m_delete = nullptr;
    wxTextCtrl* m_userName = nullptr;
    wxTextCtrl* m_password = nullptr;
    wxTextCtrl* m_confirm = nullptr;
    std::array<wxCheckBox*, UserEntry::kRights> m_rights{};
    wxCheckBox* m_autoLogon = nullptr;
    wxTextCtrl* m_autoLogonUser = nullptr;
};
