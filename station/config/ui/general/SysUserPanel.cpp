/*
 * Runs the page on which user accounts are edited, keeping no table of its own: clicks become
 * calls on UsersModel, and the controls are then redrawn from it. The state shared by the handlers
 * is the login name, the selected name and that name's slot; OnInitPage resets all three at each
 * showing, and Select changes the last two together. UpdateUserControls turns them into field
 * contents and enabled states. Names and passwords come through m_prompt, which is the page's own
 * dialog unless another prompt is set. The host is told when a save or a password change has gone
 * through.
 */
#include "SysUserPanel.h"

#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include "GeneralLayout.h"
#include "MessageBox.h"
#include "UserSetDlg.h"

using general_layout::Find;

namespace {

// The position in this array is the index of the right in UserEntry::rights and in SetRight, so
// the order must match the model's. Swapping two names would make a box edit another right.
const char* const kRightBoxes[UserEntry::kRights] = {
    "ID_CHECKBOX_SYSUSERPANEL_CAM", "ID_CHECKBOX_SYSUSERPANEL_SYS",     "ID_CHECKBOX_SYSUSERPANEL_NET",
    "ID_CHECKBOX_SYSUSERPANEL_LOG", "ID_CHECKBOX_SYSUSERPANEL_REC",     "ID_CHECKBOX_SYSUSERPANEL_PTZ",
    "ID_CHECKBOX_SYSUSERPANEL_MIN", "ID_CHECKBOX_SYSUSERPANEL_EXIT",    "ID_CHECKBOX_SYSUSERPANEL_STORAGE"};

void Tell(const wxString& text, wxWindow* parent)
{
    ShowMessage(text, _("Message"), wxOK, parent);
}

}  // namespace

// The page's own name and password dialog.
class SysUserPanel::DialogPrompt : public UserPrompt {
public:
    explicit DialogPrompt(UserSetDlg& dialog) : m_dialog(dialog) {}
    bool AskNewUser(wxString& name, wxString& password) override
    {
        // Preparing has to come before ShowModal, because the dialog picks its focus at opening
        // from whether the name field is enabled. A result other than 1 leaves both output strings
        // untouched.
        m_dialog.PrepareAdd();
        if (m_dialog.ShowModal() != 1)
            return false;
        name = m_dialog.Name();
        password = m_dialog.Password();
        return true;
    }
    bool AskNewPassword(const wxString& name, wxString& password) override
    {
        // The name goes in fixed and does not come back; just the password is copied out after an
        // OK.
        m_dialog.PrepareChange(name);
        if (m_dialog.ShowModal() != 1)
            return false;
        password = m_dialog.Password();
        return true;
    }

private:
    UserSetDlg& m_dialog;
};

// The layout is loaded first because CreateControls looks the controls up in it and UserSetDlg
// needs this window as its parent. The prompt adapter holds a reference to that dialog, so it is
// made last.
SysUserPanel::SysUserPanel(wxWindow* parent, ConfigDialogServices& services, UsersModel& model, UsersPageHost& host)
    : m_services(services), m_model(model), m_host(host)
{
    LoadPanelLayout(this, parent, "ID_CONFIGDLG_SYSUSERPANEL");
    SetId(kId);
    CreateControls();
    m_userSetDlg = new UserSetDlg(this);
    m_dialogPrompt = std::make_unique<DialogPrompt>(*m_userSetDlg);
    m_prompt = m_dialogPrompt.get();
}

SysUserPanel::~SysUserPanel() = default;  // the dialog is a child window, destroyed with the page

// A prompt passed in is not owned by the page, so the caller keeps it alive while it is set. The
// built-in adapter stays allocated, which is what lets null switch back to it.
void SysUserPanel::SetUserPrompt(UserPrompt* prompt)
{
    m_prompt = prompt ? prompt : m_dialogPrompt.get();
}

// Handlers are bound on the panel by control id, and command events from the children rise to it.
// The other methods test the control pointers before using them. A double click in the list shares
// the handler of the modify button.
void SysUserPanel::CreateControls()
{
    m_users = Find<wxListBox>(this, "ID_LISTBOX_SYSUSERPANEL_USERS");
    m_add = Find<wxButton>(this, "ID_BUTTON_SYSUSERPANEL_ADDUSER");
    m_modify = Find<wxButton>(this, "ID_BUTTON_SYSUSERPANEL_MODIFY");
    m_delete = Find<wxButton>(this, "ID_BUTTON_SYSUSERPANEL_DELUSER");
    m_userName = Find<wxTextCtrl>(this, "ID_TEXTCTRL_SYSUSERPANEL_USERNAME");
    m_password = Find<wxTextCtrl>(this, "ID_TEXTCTRL_SYSUSERPANEL_PASSWORD");
    m_confirm = Find<wxTextCtrl>(this, "ID_TEXTCTRL_SYSUSERPANEL_PWCONFIRM");
    for (int r = 0; r < UserEntry::kRights; ++r) {
        m_rights[r] = Find<wxCheckBox>(this, kRightBoxes[r]);
        Bind(wxEVT_CHECKBOX, &SysUserPanel::OnRightCheck, this, XRCID(kRightBoxes[r]));
    }
    m_autoLogon = Find<wxCheckBox>(this, "ID_CHECKBOX_SYSUSERPANEL_AUTOLOGON");
    m_autoLogonUser = Find<wxTextCtrl>(this, "ID_TEXTCTRL_SYSUSERPANEL_AUTOLOGONUSER");

    Bind(wxEVT_INIT_DIALOG, &SysUserPanel::OnInitDialog, this);
    Bind(wxEVT_LISTBOX, &SysUserPanel::OnUserSelected, this, XRCID("ID_LISTBOX_SYSUSERPANEL_USERS"));
    Bind(wxEVT_LISTBOX_DCLICK, &SysUserPanel::OnModifyClick, this, XRCID("ID_LISTBOX_SYSUSERPANEL_USERS"));
    Bind(wxEVT_BUTTON, &SysUserPanel::OnAddUserClick, this, XRCID("ID_BUTTON_SYSUSERPANEL_ADDUSER"));
    Bind(wxEVT_BUTTON, &SysUserPanel::OnModifyClick, this, XRCID("ID_BUTTON_SYSUSERPANEL_MODIFY"));
    Bind(wxEVT_BUTTON, &SysUserPanel::OnDeleteUserClick, this, XRCID("ID_BUTTON_SYSUSERPANEL_DELUSER"));
    Bind(wxEVT_CHECKBOX, &SysUserPanel::OnAutoLogonCheck, this, XRCID("ID_CHECKBOX_SYSUSERPANEL_AUTOLOGON"));
}

// The answer depends on the selected name as well as on the login, so it has to be asked again
// after each selection change.
bool SysUserPanel::Admin() const
{
    return UsersModel::Access(m_loginName, m_selectedName) == UsersModel::EditAccess::Everything;
}

void SysUserPanel::OnInitPage()
{
    // The selection is dropped before the controls are refreshed; otherwise a slot from the
    // previous showing would index a table the model may have set up anew.
    m_loginName = m_host.LoginName();
    m_selectedName.clear();
    m_selectedSlot = kNoSlot;
    m_model.OnInitPage(m_loginName);
    FillUserList();
    UpdateUserControls();
}

void SysUserPanel::OnInitDialog(wxInitDialogEvent& event)
{
    OnInitPage();
    event.Skip();
}

// Without edits nothing is written and the host hears nothing. A failed password protection is
// logged, yet the host is still notified, since the failure concerns a password and not the whole
// save.
void SysUserPanel::SaveConfig()
{
    if (!m_model.Changed())
        return;
    if (!m_model.SaveConfig())
        wxLogError("A user password could not be stored protected; its slot keeps the password stored before.");
    m_host.UsersChanged();
}

// Free slots are skipped, so a row number is not a slot number: with slots 0 and 2 in use, row 1
// shows slot 2. That is why selection goes by name and FindSlot.
void SysUserPanel::FillUserList()
{
    if (!m_users)
        return;
    m_users->Clear();
    for (const UserEntry& user : m_model.Users())
        if (!user.IsFree())
            m_users->Append(user.name);
}

void SysUserPanel::UpdateUserControls()
{
    // kNoSlot (999) fails this range test, so the table is not indexed without a selection; the
    // empty entry below supplies the rights to show instead.
    const bool selected = m_selectedSlot < UsersModel::kSlots;
    const UserEntry none;
    const UserEntry& user = selected ? m_model.Users()[m_selectedSlot] : none;
    // ChangeValue, unlike SetValue on a text control, sends no text event, so a refresh is not
    // mistaken for typing. The password field is emptied at each refresh and never shows a stored
    // password.
    if (m_userName)
        m_userName->ChangeValue(selected ? user.name : wxString());
    if (m_password)
        m_password->ChangeValue(wxString());
    for (int r = 0; r < UserEntry::kRights; ++r)
        if (m_rights[r])
            m_rights[r]->SetValue(user.rights[r]);

    // Everything enables all the editing controls; OwnPassword leaves just the modify button and
    // the two password fields; Nothing disables both groups.
    const UsersModel::EditAccess access = UsersModel::Access(m_loginName, m_selectedName);
    const bool everything = access == UsersModel::EditAccess::Everything;
    const bool ownPassword = everything || access == UsersModel::EditAccess::OwnPassword;
    for (wxWindow* control : {static_cast<wxWindow*>(m_add), static_cast<wxWindow*>(m_delete),
                              static_cast<wxWindow*>(m_userName)})
        if (control)
            control->Enable(everything);
    for (wxCheckBox* box : m_rights)
        if (box)
            box->Enable(everything);
    for (wxWindow* control : {static_cast<wxWindow*>(m_modify), static_cast<wxWindow*>(m_password),
                              static_cast<wxWindow*>(m_confirm)})
        if (control)
            control->Enable(ownPassword);

    if (m_autoLogon)
        m_autoLogon->SetValue(m_model.AutoLogonEnabled());
    if (m_autoLogonUser)
        m_autoLogonUser->ChangeValue(m_model.AutoLogonEnabled() ? m_model.AutoLogonName() : wxString());
}

// A name the table does not hold gives a negative slot, which becomes kNoSlot. Setting the list
// selection from code sends no wxEVT_LISTBOX, so this does not call itself through OnUserSelected.
void SysUserPanel::Select(const wxString& name)
{
    m_selectedName = name;
    const int slot = m_model.FindSlot(name);
    m_selectedSlot = slot >= 0 ? slot : kNoSlot;
    if (m_users) {
        if (name.empty())
            m_users->SetSelection(wxNOT_FOUND);
        else
            m_users->SetStringSelection(name);
    }
    UpdateUserControls();
}

void SysUserPanel::OnUserSelected(wxCommandEvent& event)
{
    Select(event.GetString());
    event.Skip();
}

void SysUserPanel::OnAddUserClick(wxCommandEvent& event)
{
    event.Skip();
    if (!Admin())
        return;
    wxString name, password;
    if (!m_prompt->AskNewUser(name, password))
        return;
    // A full table or a repeated name ends here with the list and selection as they were.
    switch (m_model.AddUser(name, password)) {
    case UsersModel::Result::Full:
        Tell(_("Exceeded the max num!"), this);
        return;
    case UsersModel::Result::Repeated:
        Tell(_("User repeated!"), this);
        return;
    default:
        break;
    }
    // The list is refilled before Select, which can highlight the new name only once its row
    // exists.
    FillUserList();
    Select(name);
}

void SysUserPanel::OnModifyClick(wxCommandEvent& event)
{
    event.Skip();
    ChangePassword();
}

// The checks run in order: a selection, the right to change it, the current password, then the new
// one. The access test is needed here because a double click in the list arrives without passing
// through the modify button, which may be disabled.
void SysUserPanel::ChangePassword()
{
    if (m_selectedName.empty()) {
        Tell(_("Please select a user!"), this);
        return;
    }
    // Anyone but the administrator changes only his own password.
    if (UsersModel::Access(m_loginName, m_selectedName) == UsersModel::EditAccess::Nothing)
        return;
    // Read once and kept, because the model wants the current password twice: for the check before
    // the prompt and for the change itself.
    const wxString current = m_password ? m_password->GetValue() : wxString();
    switch (m_model.CheckCurrentPassword(m_selectedName, current)) {
    case UsersModel::Result::NoCurrentPassword:
        Tell(_("Please input current password!"), this);
        return;
    case UsersModel::Result::WrongPassword:
        Tell(_("Wrong current password!"), this);
        return;
    case UsersModel::Result::NoSelection:
        Tell(_("Please select a user!"), this);
        return;
    default:
        break;
    }
    wxString next;
    // On cancel the typed current password is wiped, so the next attempt has to enter it again.
    if (!m_prompt->AskNewPassword(m_selectedName, next)) {
        if (m_password)
            m_password->ChangeValue(wxString());
        return;
    }
    // CannotProtect does not stop the method: the new password is in force for this run, so the
    // fields are cleared and the host is told as after a full success.
    if (m_model.ChangePassword(m_selectedName, current, next) == UsersModel::Result::CannotProtect)
        Tell(_("The new password could not be stored protected; it holds until the station ends."), this);
    UpdateUserControls();
    m_host.UsersChanged();
}

void SysUserPanel::OnDeleteUserClick(wxCommandEvent& event)
{
    event.Skip();
    if (!Admin())
        return;
    if (m_selectedName.empty()) {
        Tell(_("Please select a user!"), this);
        return;
    }
    if (m_model.DeleteUser(m_selectedName) == UsersModel::Result::CannotDelete) {
        Tell(_("This account cannot be deleted"), this);
        return;
    }
    // The deleted name must leave both the list and the selection, or later clicks would still
    // refer to it.
    FillUserList();
    Select(wxString());
}

void SysUserPanel::OnRightCheck(wxCommandEvent& event)
{
    event.Skip();
    // The sender is matched to its index: a click on the fourth box (LOG) gives right 3. The box
    // has already toggled itself when this event arrives, so a refused edit needs an explicit
    // redraw.
    int right = -1;
    for (int r = 0; r < UserEntry::kRights; ++r)
        if (m_rights[r] && event.GetEventObject() == m_rights[r])
            right = r;
    if (right < 0)
        return;
    if (!Admin() || m_selectedSlot >= UsersModel::kSlots) {
        // Nothing selected (or no right to edit): the box goes back to what the table holds.
        UpdateUserControls();
        return;
    }
    m_model.SetRight(m_selectedSlot, right, event.IsChecked());
}

// Ticking the box counts only after a successful login, whose name is stored. Unticking it or
// cancelling the login switches the feature off and clears the name, and the refresh then makes
// the box agree with the model.
void SysUserPanel::OnAutoLogonCheck(wxCommandEvent& event)
{
    event.Skip();
    wxString user;
    if (event.IsChecked() && m_host.AskLogin(user))
        m_model.SetAutoLogon(true, user);
    else
        m_model.SetAutoLogon(false, wxString());
    UpdateUserControls();
}
