/*
 * Checks the users page and its name and password dialog: who may add, delete or change users,
 * which entries are refused, and what reaches User.xml. Most tests answer the dialog through
 * ScriptedPrompt and set the logged-in user through StandInHost, then work the page's controls;
 * the last two use the real dialog. Page edits stay in memory until SaveConfig(), except a user's
 * change of his own password, which is written at once. Reloaded() opens the file with a second
 * model to tell the two apart.
 */
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "GuiFixture.h"
#include "SysUserPanel.h"
#include "UserSetDlg.h"
#include "XmlSettingsFile.h"

namespace {

// The name and password dialog as scripted by the test.
struct ScriptedPrompt : UserPrompt {
    struct Answer {
        bool ok;
        wxString name, password;
    };
    // Each question takes one answer from the front, so answers must be queued in the order in
    // which the page will ask.
    std::deque<Answer> answers;
    int asked = 0;
    // The texts are filled in even when ok is false, so a page that ignored the result would add
    // the cancelled user and be caught.
    bool AskNewUser(wxString& name, wxString& password) override
    {
        ++asked;
        const Answer a = Next();
        name = a.name;
        password = a.password;
        return a.ok;
    }
    bool AskNewPassword(const wxString&, wxString& password) override
    {
        ++asked;
        const Answer a = Next();
        password = a.password;
        return a.ok;
    }
    // An empty queue counts as a cancelled dialog, so an unexpected question adds nothing; it
    // still shows up in asked.
    Answer Next()
    {
        if (answers.empty())
            return {false, {}, {}};
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Plays the program around the page. A test changes the logged-in user by assigning login and then
// calling Show(), and counts the page's notices of changed users in changes.
struct StandInHost : UsersPageHost {
    wxString login = "admin";
    bool loginAnswer = false;
    wxString loginName;
    int changes = 0;
    wxString LoginName() const override { return login; }
    bool AskLogin(wxString& userName) override
    {
        userName = loginName;
        return loginAnswer;
    }
    void UsersChanged() override { ++changes; }
};

}  // namespace

class UsersPageTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        if (IsSkipped())
            return;
        path = Copy("User.xml");
        key = dir_ / "keys" / "machine.key";
        // The protector works with a key file in the test's folder. Reloaded() uses the same file,
        // without which the second model could not check the sealed passwords.
        model = std::make_unique<UsersModel>(plat::Protector(key));
        ASSERT_TRUE(model->Load(path));
        page = new SysUserPanel(frame, services, *model, host);
        // The page gets a pointer to a member of the fixture. That is sound because the base
        // TearDown deletes the frame, and the page with it, before the members are destroyed.
        page->SetUserPrompt(&prompt);
    }
    // Loads the configuration again before showing it, so edits that were not saved are lost here;
    // the first test relies on that at its end.
    void Show()
    {
        page->LoadConfig();
        page->OnInitPage();
    }
    // Selecting from code sends no event in wxWidgets, so the list event is built by hand, with
    // the name and index a real click would carry.
    void SelectUser(const wxString& name)
    {
        auto* list = Control<wxListBox>(page, "ID_LISTBOX_SYSUSERPANEL_USERS");
        ASSERT_TRUE(list->SetStringSelection(name)) << name;
        wxCommandEvent event(wxEVT_LISTBOX, list->GetId());
        event.SetEventObject(list);
        event.SetString(name);
        event.SetInt(list->GetSelection());
        list->ProcessWindowEvent(event);
    }
    void DoubleClickUser(const wxString& name)
    {
        auto* list = Control<wxListBox>(page, "ID_LISTBOX_SYSUSERPANEL_USERS");
        list->SetStringSelection(name);
        wxCommandEvent event(wxEVT_LISTBOX_DCLICK, list->GetId());
        event.SetEventObject(list);
        event.SetString(name);
        list->ProcessWindowEvent(event);
    }
    wxArrayString Listed() { return Control<wxListBox>(page, "ID_LISTBOX_SYSUSERPANEL_USERS")->GetStrings(); }
    // Queues the answer before the click, because the page asks its prompt while the click is
    // being handled. It does not check the outcome: the tests also use it for additions that must
    // be refused.
    void Add(const wxString& name, const wxString& password)
    {
        prompt.answers.push_back({true, name, password});
        Click(Control<wxWindow>(page, "ID_BUTTON_SYSUSERPANEL_ADDUSER"));
    }
    bool Enabled(const char* name) { return Control<wxWindow>(page, name)->IsEnabled(); }
    // Shows what is on disk, whatever the page's own model holds. Load is checked with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<UsersModel> Reloaded()
    {
        auto loaded = std::make_unique<UsersModel>(plat::Protector(key));
        EXPECT_TRUE(loaded->Load(path));
        loaded->LoadConfig();
        return loaded;
    }

    wxString path;
    std::filesystem::path key;
    StandInHost host;
    ScriptedPrompt prompt;
    std::unique_ptr<UsersModel> model;
    SysUserPanel* page = nullptr;
};

TEST_F(UsersPageTest, AdministratorAddsAndDeletesUsersWithTheirRefusals)
{
    Show();
    ASSERT_EQ(Listed().size(), 1u);
    EXPECT_EQ(Listed()[0], "admin");
    EXPECT_TRUE(Enabled("ID_BUTTON_SYSUSERPANEL_ADDUSER"));

    // Nothing has been selected since the page was shown, so this is the refusal for a missing
    // selection; the next one is for the administrator.
    Click(Control<wxWindow>(page, "ID_BUTTON_SYSUSERPANEL_DELUSER"));
    EXPECT_TRUE(ShownBoxes::Saw("Message|Please select a user!"));
    SelectUser("admin");
    Click(Control<wxWindow>(page, "ID_BUTTON_SYSUSERPANEL_DELUSER"));
    EXPECT_TRUE(ShownBoxes::Saw("Message|This account cannot be deleted"));

    Add("bob", "hunter22");
    // admin holds slot 0, so the first user added gets slot 1 and is selected straight away.
    EXPECT_EQ(page->SelectedSlot(), 1);
    EXPECT_EQ(Control<wxListBox>(page, "ID_LISTBOX_SYSUSERPANEL_USERS")->GetStringSelection(), "bob");
    Add("Bob", "hunter23");  // names compare with their case
    // Emptied so that the comparison below sees only the box of the next addition, and would
    // notice a second one.
    ShownBoxes::shown.clear();
    Add("bob", "another1");
    EXPECT_EQ(ShownBoxes::shown, (std::vector<std::string>{"Message|User repeated!"}));
    prompt.answers.push_back({false, "carol", "carolpw1"});  // cancelled
    Click(Control<wxWindow>(page, "ID_BUTTON_SYSUSERPANEL_ADDUSER"));
    // admin, bob and Bob: neither the repeated name nor the cancelled dialog added anyone.
    EXPECT_EQ(Listed().size(), 3u);

    SelectUser("bob");
    Tick(Control<wxCheckBox>(page, "ID_CHECKBOX_SYSUSERPANEL_NET"), true);
    Tick(Control<wxCheckBox>(page, "ID_CHECKBOX_SYSUSERPANEL_LOG"), true);
    // Five more users make eight with the three already there, which fills the table.
    for (int i = 0; i < 5; ++i)
        Add(wxString::Format("user%d", i), "password");
    ShownBoxes::shown.clear();
    Add("bob", "hunter22");  // full comes before repeated
    EXPECT_EQ(ShownBoxes::shown, (std::vector<std::string>{"Message|Exceeded the max num!"}));

    page->SaveConfig();
    // One notice for the whole save, although many users were added and rights were ticked before
    // it.
    EXPECT_EQ(host.changes, 1);
    EXPECT_EQ(ReadText(path).find("hunter22"), std::string::npos);
    // The rights were ticked while bob was selected, so they must be found in his slot 1, and Cam,
    // which was not ticked, must be off.
    auto saved = Reloaded();
    EXPECT_TRUE(saved->CheckLogin("bob", "hunter22"));
    EXPECT_TRUE(saved->Users()[1].rights[UserEntry::Net]);
    EXPECT_TRUE(saved->Users()[1].rights[UserEntry::Log]);
    EXPECT_FALSE(saved->Users()[1].rights[UserEntry::Cam]);
    EXPECT_EQ(saved->NetUsers()[1].right, 1);

    // A deleted slot takes the next user, with no rights.
    Show();
    SelectUser("bob");
    Click(Control<wxWindow>(page, "ID_BUTTON_SYSUSERPANEL_DELUSER"));
    // The deletion leaves no user selected, so a right ticked now could not land on whoever takes
    // the slot next.
    EXPECT_EQ(page->SelectedSlot(), SysUserPanel::kNoSlot);
    Add("carol", "carolpw1");
    // Slots 2 to 7 are still taken; carol gets the one bob left. His Net right was on, so the
    // cleared box below shows that it was not handed down.
    EXPECT_EQ(page->SelectedSlot(), 1);
    EXPECT_FALSE(Control<wxCheckBox>(page, "ID_CHECKBOX_SYSUSERPANEL_NET")->GetValue());
    // Unsaved edits are dropped by the next reload.
    Show();
    EXPECT_EQ(model->FindSlot("bob"), 1);
    EXPECT_EQ(model->FindSlot("carol"), -1);
}

TEST_F(UsersPageTest, OtherUsersChangeOnlyTheirOwnPasswordWrittenAtOnce)
{
    Show();
    Add("bob", "hunter22");
    page->SaveConfig();
    // Only the host's answer changes, so the page must be shown again before it can follow the new
    // user.
    host.login = "bob";
    Show();
    EXPECT_FALSE(Enabled("ID_BUTTON_SYSUSERPANEL_ADDUSER"));
    EXPECT_FALSE(Enabled("ID_BUTTON_SYSUSERPANEL_MODIFY"));
    SelectUser("admin");
    EXPECT_FALSE(Enabled("ID_BUTTON_SYSUSERPANEL_MODIFY"));
    EXPECT_FALSE(Enabled("ID_CHECKBOX_SYSUSERPANEL_CAM"));
    // A double click on someone else's name opens nothing, even with his password.
    Control<wxTextCtrl>(page, "ID_TEXTCTRL_SYSUSERPANEL_PASSWORD")->ChangeValue("1234");
    DoubleClickUser("admin");
    // The count would be 2 if the double click had opened the password dialog.
    EXPECT_EQ(prompt.asked, 1);  // only the add above

    SelectUser("bob");
    EXPECT_TRUE(Enabled("ID_BUTTON_SYSUSERPANEL_MODIFY"));
    EXPECT_TRUE(Enabled("ID_TEXTCTRL_SYSUSERPANEL_PASSWORD"));
    EXPECT_FALSE(Enabled("ID_BUTTON_SYSUSERPANEL_DELUSER"));
    EXPECT_FALSE(Enabled("ID_CHECKBOX_SYSUSERPANEL_NET"));
    auto* current = Control<wxTextCtrl>(page, "ID_TEXTCTRL_SYSUSERPANEL_PASSWORD");
    auto* modify = Control<wxWindow>(page, "ID_BUTTON_SYSUSERPANEL_MODIFY");
    Click(modify);
    EXPECT_TRUE(ShownBoxes::Saw("Message|Please input current password!"));
    // Differs from the real password in its last character only. ChangeValue sends no text event,
    // so the page has to read the field when the button is pressed.
    current->ChangeValue("hunter21");
    Click(modify);
    EXPECT_TRUE(ShownBoxes::Saw("Message|Wrong current password!"));
    EXPECT_EQ(prompt.asked, 1);

    current->ChangeValue("hunter22");
    // The name stays empty because AskNewPassword does not hand one back.
    prompt.answers.push_back({true, {}, "newpass1"});
    const int changesBefore = host.changes;
    Click(modify);
    // Compared with the count taken just before, since the earlier save has already raised it.
    EXPECT_EQ(host.changes, changesBefore + 1);
    EXPECT_TRUE(current->GetValue().empty());
    // On disk at once, before any save of the page, and sealed.
    EXPECT_EQ(ReadText(path).find("newpass1"), std::string::npos);
    // No SaveConfig() has run since the change, so the second model can know the new password only
    // if the button itself wrote it.
    auto onDisk = Reloaded();
    EXPECT_TRUE(onDisk->CheckLogin("bob", "newpass1"));
    EXPECT_FALSE(onDisk->CheckLogin("bob", "hunter22"));
}

TEST_F(UsersPageTest, AutomaticLogonFollowsTheLoginDialog)
{
    Show();
    auto* box = Control<wxCheckBox>(page, "ID_CHECKBOX_SYSUSERPANEL_AUTOLOGON");
    auto* user = Control<wxTextCtrl>(page, "ID_TEXTCTRL_SYSUSERPANEL_AUTOLOGONUSER");
    host.loginAnswer = false;  // cancelled
    // Tick sets the box before it sends the event, so the box is already on when the page asks for
    // the login. After a cancelled login the page must turn it off again.
    Tick(box, true);
    EXPECT_FALSE(box->GetValue());
    EXPECT_FALSE(model->AutoLogonEnabled());

    host.loginAnswer = true;
    host.loginName = "admin";
    Tick(box, true);
    EXPECT_TRUE(box->GetValue());
    EXPECT_EQ(user->GetValue(), "admin");
    page->SaveConfig();
    auto saved = Reloaded();
    EXPECT_EQ(saved->AutoLogonUser(), "admin");

    // Turning it off empties the user field at once, and after the save the file holds no user for
    // the automatic logon either.
    Tick(box, false);
    EXPECT_TRUE(user->GetValue().empty());
    page->SaveConfig();
    EXPECT_TRUE(Reloaded()->AutoLogonUser().empty());
}

// Needs no window or display, since Check is called without a dialog. It returns the message to
// show, or an empty text when the entries are acceptable.
TEST(UserSetDlgCheck, LengthsAndConfirmation)
{
    struct Case {
        const char* name;
        const char* password;
        const char* confirm;
        const char* refusal;
    };
    // 32 bytes are one more than the limit. The string must outlive the table below, which keeps a
    // pointer into it.
    const std::string longText(32, 'x');
    // Several rows also fix the order of the checks: "abcd" with an empty confirmation breaks two
    // rules, and the answer is the one about length, not the one about differing inputs.
    const Case cases[] = {
        {"bob", "abcd", "abcd", "At least input 4 characters"},  // so "NO" can never be a name
        {"bobby", "abc", "abc", "At least input 4 characters"},
        {"bobby", "abcd", "", "At least input 4 characters"},
        {"bobby", "abcd", "abce", "2 inputs are not identical"},
        {longText.c_str(), "abcd", "abcd", "At most 31 bytes: please use a shorter name or password"},
        {"bobby", "abcd", "abcd", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserSetDlg::Check(wxString::FromUTF8(c.name), c.password, c.confirm), c.refusal) << c.name;
}

TEST_F(UsersPageTest, UserSetDialogEndsWithOneOnlyForAcceptableEntries)
{
    UserSetDlg& dialog = page->UserDialog();
    dialog.PrepareAdd();
    dialog.Show();
    Control<wxTextCtrl>(&dialog, "ID_TEXTCTRL_USERSETDLG_NAME")->SetValue("dave");
    Control<wxTextCtrl>(&dialog, "ID_TEXTCTRL_USERSETDLG_PASSWORD")->SetValue("davepw12");
    Control<wxTextCtrl>(&dialog, "ID_TEXTCTRL_USERSETDLG_CONFIRM")->SetValue("davepw13");
    // A value the dialog does not set in this test, so -1 afterwards means the refused OK left the
    // return code alone, and 1 means the dialog accepted.
    dialog.SetReturnCode(-1);
    Click(Control<wxWindow>(&dialog, "ID_BUTTON_USERSETDLG_OK"));
    EXPECT_TRUE(ShownBoxes::Saw("Message|2 inputs are not identical"));
    EXPECT_EQ(dialog.GetReturnCode(), -1);
    Control<wxTextCtrl>(&dialog, "ID_TEXTCTRL_USERSETDLG_CONFIRM")->SetValue("davepw12");
    Click(Control<wxWindow>(&dialog, "ID_BUTTON_USERSETDLG_OK"));
    EXPECT_EQ(dialog.GetReturnCode(), 1);
    EXPECT_EQ(dialog.Name(), "dave");
    EXPECT_EQ(dialog.Password(), "davepw12");

    dialog.PrepareChange("dave");
    EXPECT_FALSE(Control<wxWindow>(&dialog, "ID_TEXTCTRL_USERSETDLG_NAME")->IsEnabled());
    EXPECT_EQ(dialog.GetTitle(), "Change Password");
}

TEST_F(UsersPageTest, AddUserThroughTheModalNameAndPasswordDialog)
{
    Show();
    page->SetUserPrompt(nullptr);  // the page's own dialog
    UserSetDlg& dialog = page->UserDialog();
    bool filled = false;
    wxRect shownAt;
    // Queued before the click below, because that click does not return until the modal dialog
    // closes. The dialog's own event loop then runs this code, which fills in the fields and
    // presses OK.
    dialog.CallAfter([&] {
        filled = true;
        // Taken while the dialog is on screen, for the check of its position after it has closed.
        shownAt = dialog.GetScreenRect();
        Control<wxTextCtrl>(&dialog, "ID_TEXTCTRL_USERSETDLG_NAME")->SetValue("erin");
        Control<wxTextCtrl>(&dialog, "ID_TEXTCTRL_USERSETDLG_PASSWORD")->SetValue("erinpw12");
        Control<wxTextCtrl>(&dialog, "ID_TEXTCTRL_USERSETDLG_CONFIRM")->SetValue("erinpw12");
        Click(Control<wxWindow>(&dialog, "ID_BUTTON_USERSETDLG_OK"));
        if (dialog.IsModal())
            dialog.EndModal(0);  // never leave the test waiting on the dialog
    });
    Click(Control<wxWindow>(page, "ID_BUTTON_SYSUSERPANEL_ADDUSER"));
    EXPECT_TRUE(filled);
    // Centred on the window the page stands in, not on the page.
    const wxPoint middle = frame->GetScreenRect().GetPosition() + frame->GetScreenRect().GetSize() / 2;
    // One pixel of tolerance, because halving an odd width or height rounds down.
    EXPECT_NEAR(shownAt.x + shownAt.width / 2, middle.x, 1) << shownAt.x << "," << shownAt.y;
    EXPECT_NEAR(shownAt.y + shownAt.height / 2, middle.y, 1) << shownAt.x << "," << shownAt.y;
    EXPECT_EQ(dialog.GetTitle(), "Add user");
    // The name went from the real dialog through the page into the model, in the first slot after
    // admin.
    EXPECT_EQ(model->FindSlot("erin"), 1);
    EXPECT_TRUE(model->CheckLogin("erin", "erinpw12"));
}
