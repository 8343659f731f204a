/*
 * Plays the check of the settings files at a start of the station, on copies of the shipped files.
 * A test spoils chosen files, builds a recovery object and calls CheckAll, then compares its
 * result, the list of repairs and the files left on disk. Copies beside a file are tried before
 * the shipped defaults, and CheckAll fails only where neither is usable. Passwords are sealed
 * under a machine key in the same pass, so the tests that start twice depend on the key file
 * staying in place between them.
 */
#include "SettingsRecovery.h"

#include <sys/stat.h>

#include <fstream>

#include "ConfigFixture.h"
#include "UsersModel.h"
#include "XmlSettingsFile.h"

namespace fs = std::filesystem;

namespace {

using Action = SettingsRepair::Action;

// Begins with a full set of sound files, so that the repairs a test counts come only from what it
// spoiled itself.
class SettingsRecoveryTest : public ConfigFolder {
protected:
    void SetUp() override
    {
        ConfigFolder::SetUp();
        for (const wxString& name : SettingsRecovery::StationFiles())
            Copy(name.utf8_string());
        key_ = dir_ / "keys" / "machine.key";
    }
    fs::path File(const std::string& name) const { return dir_ / "config" / name; }
    // Writes straight to the file, past the settings helper, so no .bak or .last-good copy arises
    // or changes.
    void Write(const std::string& name, const std::string& text) { std::ofstream(File(name)) << text; }
    std::string Read(const std::string& name) const { return ReadText(wxString::FromUTF8(File(name).string())); }
    std::string Shipped(const std::string& name) const { return ReadText(wxString(DVR_SHIPPED_CONFIG) + "/" + name); }
    // A new object stands for a new start: its list of repairs is its own, while the folder and
    // the key file are shared with the earlier ones.
    SettingsRecovery Recovery(const wxString& defaults = DVR_SHIPPED_CONFIG) const
    {
        return SettingsRecovery(wxString::FromUTF8((dir_ / "config").string()), defaults, plat::Protector(key_));
    }
    wxString Value(const std::string& name, const wxString& section, const wxString& key) const
    {
        XmlSettingsFile file;
        file.Load(wxString::FromUTF8(File(name).string()));
        wxString value;
        file.GetValue(section, key, value);
        return value;
    }
    fs::path key_;
};

TEST_F(SettingsRecoveryTest, SoundFilesAreLeftAsTheyAre)
{
    SettingsRecovery recovery = Recovery();
    EXPECT_TRUE(recovery.CheckAll());
    EXPECT_TRUE(recovery.Repairs().empty());
    // CamRec.xml serves for the comparison because a sound User.xml is still rewritten when its
    // clear password is sealed.
    EXPECT_EQ(Read("CamRec.xml"), Shipped("CamRec.xml"));
    EXPECT_FALSE(fs::exists(File("CamRec.xml.damaged")));
}

TEST_F(SettingsRecoveryTest, ADamagedFileIsKeptBesideAndReplacedByTheNewestUsableCopy)
{
    // The damaged text breaks off inside an attribute. The two usable copies differ only in
    // Enable, 1 against 0, so the content left afterwards tells which one was taken.
    const std::string damaged = "<?xml version=\"1.0\"?><CamRec ValueNums=\"1\"><Camera1 Day1=";
    const std::string unfinished = "<?xml version=\"1.0\"?>\n<CamRec ValueNums=\"1\"><Schedule Enable=\"1\"/></CamRec>\n";
    const std::string lastGood = "<?xml version=\"1.0\"?>\n<CamRec ValueNums=\"1\"><Schedule Enable=\"0\"/></CamRec>\n";
    struct Case {
        const char* what;
        bool present;
        // A null pointer here or in lastGood means that this copy does not exist in the case.
        const std::string* bak;       // left by a save that did not finish
        const std::string* lastGood;  // kept by the last successful save
        Action action;
        const char* told;
    } cases[] = {
        {"damaged, with both copies", true, &unfinished, &lastGood, Action::RestoredFromUnfinishedSave,
         "It was restored from CamRec.xml.bak, the copy of a save that did not finish"},
        {"damaged, with the last good copy", true, nullptr, &lastGood, Action::RestoredFromBackup,
         "It was restored from its backup copy CamRec.xml.last-good, kept by the last save"},
        {"missing, with the last good copy", false, nullptr, &lastGood, Action::RestoredFromBackup,
         "It was restored from its backup copy CamRec.xml.last-good"},
        {"damaged, with a damaged last good copy", true, nullptr, &damaged, Action::DefaultsUsed,
         "The shipped settings are used instead."},
        {"damaged, no copy", true, nullptr, nullptr, Action::DefaultsUsed, "The shipped settings are used instead."},
        {"missing", false, nullptr, nullptr, Action::DefaultsUsed, "The shipped settings are used instead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the .bak of the first case would still be there and be chosen in the
        // second.
        for (const char* leftover : {"CamRec.xml.damaged", "CamRec.xml.bak", "CamRec.xml.last-good"})
            fs::remove(File(leftover));
        if (c.present)
            Write("CamRec.xml", damaged);
        else
            fs::remove(File("CamRec.xml"));
        if (c.bak)
            Write("CamRec.xml.bak", *c.bak);
        if (c.lastGood)
            Write("CamRec.xml.last-good", *c.lastGood);
        SettingsRecovery recovery = Recovery();
        EXPECT_TRUE(recovery.CheckAll());
        ASSERT_EQ(recovery.Repairs().size(), 1u);
        const SettingsRepair& repair = recovery.Repairs()[0];
        EXPECT_EQ(repair.file, "config/CamRec.xml");
        EXPECT_EQ(repair.action, c.action);
        EXPECT_TRUE(repair.text.StartsWith(c.present ? "config/CamRec.xml is damaged." : "config/CamRec.xml is missing."))
            << repair.text;
        EXPECT_NE(repair.text.find(c.told), wxString::npos) << repair.text;
        // The source that the action names; null stands for the shipped file. The copy must arrive
        // byte for byte, not written anew by the XML helper.
        const std::string* restored = c.action == Action::RestoredFromUnfinishedSave ? c.bak
                                      : c.action == Action::RestoredFromBackup       ? c.lastGood
                                                                                     : nullptr;
        EXPECT_EQ(Read("CamRec.xml"), restored ? *restored : Shipped("CamRec.xml"));
        // A missing file leaves nothing to keep, so .damaged appears only where a file was
        // present.
        EXPECT_EQ(fs::exists(File("CamRec.xml.damaged")), c.present);
        if (c.present) {
            EXPECT_EQ(Read("CamRec.xml.damaged"), damaged);
            EXPECT_NE(repair.text.find("kept as CamRec.xml.damaged"), wxString::npos) << repair.text;
        }
    }
}

TEST_F(SettingsRecoveryTest, SettingsSavedByTheOperatorComeBackAfterTheFileIsDamaged)
{
    // Two saves, as the pages' Apply makes them: the second one's values are the last good ones.
    for (const char* name : {"Gate", "Back door"}) {
        XmlSettingsFile cameras;
        ASSERT_TRUE(cameras.Load(wxString::FromUTF8(File("CamBase.xml").string())));
        ASSERT_TRUE(cameras.SetValue("Camera1", "Name", name));
        ASSERT_TRUE(cameras.Save());
    }
    // Cut short, as a full disk or a power cut leaves a file written outside the helper.
    const std::string saved = Read("CamBase.xml");
    // Half of the text lacks the closing root tag, so it can no longer be read as XML.
    Write("CamBase.xml", saved.substr(0, saved.size() / 2));

    SettingsRecovery recovery = Recovery();
    EXPECT_TRUE(recovery.CheckAll());
    ASSERT_EQ(recovery.Repairs().size(), 1u);
    EXPECT_EQ(recovery.Repairs()[0].action, Action::RestoredFromBackup);
    EXPECT_TRUE(recovery.Repairs()[0].text.StartsWith(
        "config/CamBase.xml is damaged. It was restored from its backup copy CamBase.xml.last-good, kept by the last "
        "save (written "))
        << recovery.Repairs()[0].text;
    // The last good copy holds the text of the latest save, not the one before it; otherwise
    // "Gate" would come back.
    EXPECT_EQ(Value("CamBase.xml", "Camera1", "Name"), "Back door");
    EXPECT_EQ(Read("CamBase.xml"), saved);
    struct stat info {};
    ASSERT_EQ(stat(File("CamBase.xml").c_str(), &info), 0);
    // No permission bit for group or others may be set on the restored file: 0600 passes, 0644
    // does not.
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(SettingsRecoveryTest, WithoutAnyUsableCopyTheStartIsRefused)
{
    Write("TMainDlg.xml", "not xml at all");
    // An existing but empty defaults folder takes away the last source, as the test leaves no copy
    // beside TMainDlg.xml either.
    const fs::path emptyDefaults = dir_ / "no-defaults";
    fs::create_directories(emptyDefaults);
    SettingsRecovery recovery = Recovery(wxString::FromUTF8(emptyDefaults.string()));
    EXPECT_FALSE(recovery.CheckAll());
    ASSERT_EQ(recovery.Repairs().size(), 1u);
    EXPECT_EQ(recovery.Repairs()[0].action, Action::StartRefused);
    EXPECT_NE(recovery.Repairs()[0].text.find("config/TMainDlg.xml"), wxString::npos);
    // The unreadable file is kept even when the start is refused.
    EXPECT_EQ(Read("TMainDlg.xml.damaged"), "not xml at all");
}

TEST_F(SettingsRecoveryTest, AListeningPortThatIsNoNumberGetsTheShippedOne)
{
    XmlSettingsFile netBase;
    ASSERT_TRUE(netBase.Load(wxString::FromUTF8(File("NetBase.xml").string())));
    ASSERT_TRUE(netBase.SetValue("Net_Port", "Control_Port", "abc"));
    // A number, but above 65535, the highest port; it is treated like the text "abc".
    ASSERT_TRUE(netBase.SetValue("Net_Port", "Translate_Port", "70000"));
    ASSERT_TRUE(netBase.Save());
    // Read after the save, so it has the form in which recovery finds the file.
    const std::string before = Read("NetBase.xml");
    SettingsRecovery recovery = Recovery();
    EXPECT_TRUE(recovery.CheckAll());
    // The file itself is readable, so the two values are replaced one by one, with one repair told
    // for each.
    ASSERT_EQ(recovery.Repairs().size(), 2u);
    EXPECT_EQ(recovery.Repairs()[0].action, Action::ValueReplaced);
    EXPECT_NE(recovery.Repairs()[0].text.find("Net_Port/Control_Port \"abc\""), wxString::npos);
    EXPECT_EQ(Value("NetBase.xml", "Net_Port", "Control_Port"), "9881");
    EXPECT_EQ(Value("NetBase.xml", "Net_Port", "Translate_Port"), "9880");
    // The kept file still has both bad values, so it was taken before the first of them was
    // replaced.
    EXPECT_EQ(Read("NetBase.xml.damaged"), before);
}

TEST_F(SettingsRecoveryTest, ClearPasswordsAreSealedAndTheirFilesMadePrivate)
{
    // Makes sure that the shipped file really starts with a clear password; otherwise the search
    // below would prove nothing.
    ASSERT_NE(Read("User.xml").find("Password=\"1234\""), std::string::npos);
    SettingsRecovery recovery = Recovery();
    EXPECT_TRUE(recovery.CheckAll());
    // Sealing is not counted as a repair, so the operator is told nothing.
    EXPECT_TRUE(recovery.Repairs().empty());
    EXPECT_EQ(Read("User.xml").find("\"1234\""), std::string::npos);
    const wxString sealed = Value("User.xml", "User1", "Password");
    EXPECT_EQ(plat::Protector(key_).Unprotect(sealed.utf8_string(), UsersModel::kPurpose), "1234");
    // Recovery seals what the users page must open later, so both classes need the same purpose
    // text. The std::string makes this a comparison of the characters, not of pointers.
    EXPECT_EQ(SettingsRecovery::kUserPurpose, std::string(UsersModel::kPurpose));
    for (const char* name : {"User.xml", "NetBase.xml"}) {
        struct stat info {};
        ASSERT_EQ(stat(File(name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
    // A second start finds nothing to do.
    const std::string once = Read("User.xml");
    // Text already sealed is recognised and left as it is, not sealed a second time.
    EXPECT_TRUE(Recovery().CheckAll());
    EXPECT_EQ(Read("User.xml"), once);
}

TEST_F(SettingsRecoveryTest, ALostMachineKeyIsToldAndLeavesTheStationUnlockable)
{
    ASSERT_TRUE(Recovery().CheckAll());  // seals admin's password under the first key
    const std::string sealedUsers = Read("User.xml");

    // Another user sealed too, then the key goes: only that user is told about.
    {
        XmlSettingsFile users;
        ASSERT_TRUE(users.Load(wxString::FromUTF8(File("User.xml").string())));
        users.SetValue("User2", "Name", "guard");
        // Sealed under a different key file, so the station's own key cannot open it, just as if
        // the key had been lost for this user alone.
        users.SetValue("User2", "Password", wxString::FromUTF8(*plat::Protector(dir_ / "other.key").Protect("pw", UsersModel::kPurpose)));
        ASSERT_TRUE(users.Save());
    }
    SettingsRecovery guardLost = Recovery();
    EXPECT_TRUE(guardLost.CheckAll());
    ASSERT_EQ(guardLost.Repairs().size(), 1u);
    // The administrator can still log in, so the file stays in use and only the unreadable user is
    // reported.
    EXPECT_EQ(guardLost.Repairs()[0].action, Action::PasswordsUnreadable);
    EXPECT_NE(guardLost.Repairs()[0].text.find("guard"), wxString::npos);

    // Without the key the administrator could never unlock: the file counts as damaged, and its
    // last good copy, sealed under the same key, cannot stand in for it.
    ASSERT_TRUE(fs::exists(File("User.xml.last-good")));
    fs::remove(key_);
    SettingsRecovery recovery = Recovery();
    // The start goes on: the shipped file replaces the unreadable one, and the shipped password is
    // sealed under a new key.
    EXPECT_TRUE(recovery.CheckAll());
    ASSERT_EQ(recovery.Repairs().size(), 1u);
    EXPECT_EQ(recovery.Repairs()[0].action, Action::DefaultsUsed);
    EXPECT_NE(recovery.Repairs()[0].text.find("machine key"), wxString::npos);
    EXPECT_NE(recovery.Repairs()[0].text.find("change it at once"), wxString::npos);
    EXPECT_TRUE(fs::exists(File("User.xml.damaged")));
    // Built after CheckAll, so that it works with the key now in place.
    UsersModel model{plat::Protector(key_)};
    ASSERT_TRUE(model.Load(wxString::FromUTF8(File("User.xml").string())));
    model.LoadConfig();
    EXPECT_TRUE(model.CheckLogin("admin", "1234"));
    EXPECT_EQ(Read("User.xml").find("\"1234\""), std::string::npos);  // sealed under the new key
}

}  // namespace
