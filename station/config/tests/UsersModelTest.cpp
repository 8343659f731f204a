/*
 * Tests the user list with its passwords, rights and automatic logon, directly on the model.
 * Changes stay in the model until SaveConfig, except for a changed password, which goes to the
 * file at once; the tests therefore make a second model on the same file to see what was stored.
 * Passwords are sealed in the file but compared in clear through CheckLogin. Which key file a
 * model gets decides whether it can open them.
 */
#include "UsersModel.h"

#include <sys/stat.h>

#include "ConfigFixture.h"

class UsersModelTest : public ConfigFolder {
protected:
    void SetUp() override
    {
        ConfigFolder::SetUp();
        path_ = Copy("User.xml");
        key_ = dir_ / "keys" / "machine.key";  // outside config/
    }
    // The key is a parameter so that a test can open the same file as another machine would. The
    // page is always opened as "admin".
    std::unique_ptr<UsersModel> Make(const std::filesystem::path& key)
    {
        auto model = std::make_unique<UsersModel>(plat::Protector(key));
        EXPECT_TRUE(model->Load(path_));
        model->LoadConfig();
        model->OnInitPage("admin");
        return model;
    }
    wxString path_;
    std::filesystem::path key_;
};

TEST_F(UsersModelTest, ClearPasswordOfAnOldFileIsReadThenStoredSealed)
{
    auto model = Make(key_);
    ASSERT_EQ(model->Users()[0].name, "admin");
    EXPECT_TRUE(model->CheckLogin("admin", "1234"));
    // An empty entry is refused like a wrong password.
    EXPECT_FALSE(model->CheckLogin("admin", ""));
    EXPECT_EQ(model->AddUser("bob", "hunter22"), UsersModel::Result::Ok);
    ASSERT_TRUE(model->SaveConfig());

    const std::string text = ReadText(path_);
    // Neither the password read in clear nor the newly added one may remain readable in the file.
    EXPECT_EQ(text.find("\"1234\""), std::string::npos);
    EXPECT_EQ(text.find("hunter22"), std::string::npos);
    EXPECT_NE(text.find("Password=\"enc1:"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(path_.utf8_str().data(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    auto loaded = Make(key_);
    EXPECT_TRUE(loaded->CheckLogin("admin", "1234"));
    EXPECT_TRUE(loaded->CheckLogin("bob", "hunter22"));
    EXPECT_EQ(loaded->Users()[1].name, "bob");
}

TEST_F(UsersModelTest, SealedPasswordFromAnotherMachineIsUnusableAndKept)
{
    auto model = Make(key_);
    // Gives admin the network right before the save, so that the missing right below can only come
    // from the password that cannot be opened.
    model->SetRight(0, UserEntry::Net, true);
    ASSERT_TRUE(model->SaveConfig());
    const std::string sealedFile = ReadText(path_);

    auto elsewhere = Make(dir_ / "other.key");
    EXPECT_FALSE(elsewhere->PasswordUsable(0));
    EXPECT_FALSE(elsewhere->CheckLogin("admin", "1234"));
    EXPECT_EQ(elsewhere->NetUsers()[0].right, 0);  // no remote login either
    // An unrelated change, saved under the wrong key: the unreadable password must be written back
    // as it was read, not emptied or sealed again.
    elsewhere->SetRight(0, UserEntry::Log, true);
    elsewhere->SaveConfig();
    auto back = Make(key_);  // the sealed text survived the other save untouched
    EXPECT_TRUE(back->CheckLogin("admin", "1234"));
}

TEST_F(UsersModelTest, SlotRulesAndNetworkRights)
{
    auto model = Make(key_);
    EXPECT_EQ(model->AddUser("Bob", "pass1"), UsersModel::Result::Ok);
    EXPECT_EQ(model->AddUser("bob", "pass2"), UsersModel::Result::Ok);  // names compare with case
    EXPECT_EQ(model->AddUser("bob", "pass3"), UsersModel::Result::Repeated);
    // With admin, Bob and bob these five fill the eight slots.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(model->AddUser(wxString::Format("user%d", i), "pass"), UsersModel::Result::Ok);
    // This name is also a repeated one, so the result shows which check runs first.
    EXPECT_EQ(model->AddUser("bob", "pass"), UsersModel::Result::Full);  // full comes first
    EXPECT_EQ(model->DeleteUser("admin"), UsersModel::Result::CannotDelete);
    EXPECT_EQ(model->DeleteUser("bob"), UsersModel::Result::Ok);
    EXPECT_EQ(model->AddUser("carol", "pass"), UsersModel::Result::Ok);
    // Slots 0 and 1 hold admin and Bob; deleting bob freed slot 2, and the next user added takes
    // it.
    EXPECT_EQ(model->FindSlot("carol"), 2);
    EXPECT_FALSE(model->Users()[2].rights[UserEntry::Net]);

    EXPECT_EQ(model->ChangePassword("carol", "", "newpass"), UsersModel::Result::NoCurrentPassword);
    EXPECT_EQ(model->ChangePassword("carol", "nope", "newpass"), UsersModel::Result::WrongPassword);
    EXPECT_EQ(model->ChangePassword("carol", "pass", "newpass"), UsersModel::Result::Ok);
    auto reread = Make(key_);  // the change was written at once, without SaveConfig
    // The password change did not carry the unsaved user into the file with it.
    EXPECT_EQ(reread->FindSlot("carol"), -1);  // the new user itself waits for the save
    EXPECT_TRUE(reread->CheckLogin("admin", "1234"));

    model->SetRight(2, UserEntry::Net, true);
    const auto net = model->NetUsers();
    ASSERT_EQ(net.size(), 8u);
    EXPECT_EQ(net[0].right, 1);
    EXPECT_EQ(net[2].right, 1);
    // The network list gives the password in clear, and already the changed one.
    EXPECT_EQ(net[2].password, "newpass");
}

TEST_F(UsersModelTest, AutoLogonOnlyToAnExistingUser)
{
    auto model = Make(key_);
    model->AddUser("guard", "pass");
    model->SetAutoLogon(true, "guard");
    EXPECT_EQ(model->AutoLogonUser(), "guard");
    model->DeleteUser("guard");
    // Deleting the user named for the automatic logon also switches it off.
    EXPECT_FALSE(model->AutoLogonEnabled());
    model->SetAutoLogon(true, "ghost");
    // An unknown name gives no logon user, although the name itself is kept and saved.
    EXPECT_EQ(model->AutoLogonUser(), "");
    model->SaveConfig();
    EXPECT_NE(ReadText(path_).find("AutoLogonUser=\"ghost\""), std::string::npos);
}

TEST_F(UsersModelTest, WhoMayEditWhatAndTheCurrentPasswordCheck)
{
    using Access = UsersModel::EditAccess;
    EXPECT_EQ(UsersModel::Access("admin", ""), Access::Everything);
    EXPECT_EQ(UsersModel::Access("admin", "bob"), Access::Everything);
    EXPECT_EQ(UsersModel::Access("bob", "bob"), Access::OwnPassword);
    EXPECT_EQ(UsersModel::Access("bob", "admin"), Access::Nothing);
    EXPECT_EQ(UsersModel::Access("Admin", "bob"), Access::Nothing);  // the administrator's name with its case
    EXPECT_EQ(UsersModel::Access("", ""), Access::Nothing);

    auto model = Make(key_);
    ASSERT_EQ(model->AddUser("bob", "hunter22"), UsersModel::Result::Ok);
    // The checks run in a fixed order: an existing user first, then an entry that is not empty,
    // then the comparison.
    EXPECT_EQ(model->CheckCurrentPassword("", "x"), UsersModel::Result::NoSelection);
    EXPECT_EQ(model->CheckCurrentPassword("carol", "x"), UsersModel::Result::NoSelection);
    EXPECT_EQ(model->CheckCurrentPassword("bob", ""), UsersModel::Result::NoCurrentPassword);
    // The first seven of the eight characters are not enough.
    EXPECT_EQ(model->CheckCurrentPassword("bob", "hunter2"), UsersModel::Result::WrongPassword);
    EXPECT_EQ(model->CheckCurrentPassword("bob", "hunter22"), UsersModel::Result::Ok);
    EXPECT_EQ(model->ChangePassword("bob", "hunter2", "newpass1"), UsersModel::Result::WrongPassword);
    // A refused change leaves the old password valid.
    EXPECT_TRUE(model->CheckLogin("bob", "hunter22"));
}
