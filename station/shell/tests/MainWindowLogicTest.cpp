// The main window's decisions without windows: rights to buttons and pages, layout choices,
// the status panel's texts and places, and login checks against the users' table on disk.
#include <gtest/gtest.h>

#include <algorithm>

#include "LoginCheck.h"
#include "MainButtons.h"
#include "StatusPanelText.h"
#include "TestSupport.h"
#include "UsersModel.h"

namespace {

// Rights that are not listed keep the entry's default, which the tests rely on being "not
// granted": UserWith({}) stands for a user who may do nothing.
UserEntry UserWith(std::initializer_list<UserEntry::Right> rights)
{
    UserEntry user;
    user.name = "user";
    for (UserEntry::Right r : rights)
        user.rights[r] = true;
    return user;
}

// Walks the flags by button number, so the result comes out in ascending enum order. Callers that
// compare it with a list must sort that list first.
std::vector<MainButton> DisabledButtons(const UserRightsEffect& e)
{
    std::vector<MainButton> out;
    for (int b = 0; b < kMainButtonCount; ++b)
        if (e.disabled[b])
            out.push_back(static_cast<MainButton>(b));
    return out;
}

TEST(MainWindowRights, EachMissingRightDisablesItsButtonsAndPages)
{
    using B = MainButton;
    using R = UserEntry::Right;
    struct Case {
        R missing;
        std::vector<B> disabled;
    };
    // A right may own no button at all (Storage only governs its page) or several (Cam takes
    // three), so the table maps each right to a list.
    const std::vector<Case> cases = {
        {R::Exit, {B::Exit}},
        {R::Min, {B::Min}},
        {R::Rec, {B::Playback}},
        {R::Log, {B::Log}},
        {R::Ptz, {B::Ptz}},
        {R::Net, {B::NetCfg}},
        {R::Sys, {B::SysCfg}},
        {R::Storage, {}},
        {R::Cam, {B::CamCfg, B::CloseAll, B::OpenAll}},
    };
    // Must name every right: one left out here would be missing in every case and disable its
    // buttons there too.
    const std::initializer_list<R> all = {R::Cam, R::Sys, R::Net, R::Log, R::Rec, R::Ptz, R::Min, R::Exit, R::Storage};
    for (const Case& c : cases) {
        // Starts from full rights and takes one away, so whatever is disabled below can only come
        // from that right.
        UserEntry user = UserWith(all);
        user.rights[c.missing] = false;
        const UserRightsEffect e = RightsEffect(user);
        std::vector<B> expected = c.disabled;
        // Vector equality depends on order, and the table lists Cam's buttons in a different order
        // from the one DisabledButtons gives.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(DisabledButtons(e), expected) << "missing right " << c.missing;
        EXPECT_EQ(e.cameraBarEnabled, c.missing != R::Cam);
        EXPECT_EQ(e.ptzPadEnabled, c.missing != R::Ptz);
        EXPECT_EQ(e.pages.storage, c.missing != R::Storage);
        EXPECT_EQ(e.pages.system, c.missing != R::Sys);
        EXPECT_EQ(e.pages.network, c.missing != R::Net);
        EXPECT_EQ(e.pages.cameraVideo, c.missing != R::Cam);
        EXPECT_EQ(e.pages.motion, c.missing != R::Cam);
        EXPECT_EQ(e.pages.record, c.missing != R::Cam);
        // The PTZ page needs both the PTZ and the camera right.
        EXPECT_EQ(e.pages.ptz, c.missing != R::Ptz && c.missing != R::Cam);
    }
}

TEST(MainWindowRights, NoRightsLeavesOnlyTheAlwaysUsableButtons)
{
    const UserRightsEffect e = RightsEffect(UserWith({}));
    for (MainButton b : {MainButton::Lock, MainButton::WholeScreen, MainButton::Loop, MainButton::Snap,
                         MainButton::Alarm, MainButton::LayoutMenu})
        EXPECT_FALSE(e.Disabled(b)) << MainButtonResourceName(b);
    // The sum of the table in the test above: seven rights with one button each, three for Cam and
    // none for Storage.
    EXPECT_EQ(DisabledButtons(e).size(), 10u);
    EXPECT_FALSE(e.cameraBarEnabled);
}

TEST(MainWindowRights, UserLookupIsExactAndSkipsFreeSlots)
{
    // Slots 0, 2, 4, 6 and 7 keep a default entry, so the lookup has to pass over unused slots
    // before and between the named ones.
    std::array<UserEntry, 8> users{};
    users[1].name = "Admin";
    users[3].name = "admin";
    users[5].name = "admin";  // a hand-edited file: the first slot decides
    EXPECT_EQ(FindUserSlot(users, "admin"), 3);
    EXPECT_EQ(FindUserSlot(users, "Admin"), 1);
    // Case counts: neither "Admin" nor "admin" matches. The result is -1 and not 0, because 0 is a
    // valid slot.
    EXPECT_EQ(FindUserSlot(users, "ADMIN"), -1);
    EXPECT_EQ(FindUserSlot(users, "NO"), -1);
}

TEST(MainWindowButtons, ResourceNames)
{
    EXPECT_EQ(MainButtonResourceName(MainButton::Exit), "ID_BITMAPBUTTON_MAINDLG_EXIT");
    EXPECT_EQ(MainButtonResourceName(MainButton::WholeScreen), "ID_BITMAPBUTTON_MAINDLG_WHOLESCREEN");
    EXPECT_EQ(MainButtonResourceName(MainButton::OpenAll), "ID_BITMAPBUTTON_MAINDLG_OPENALL");
    // This name does not follow the MAINDLG pattern of the others, so it cannot be built from the
    // common prefix.
    EXPECT_EQ(MainButtonResourceName(MainButton::LayoutMenu), "ID_BITMAPBUTTON_X");
}

// Layout index i stands for a split of (i + 1) x (i + 1) cells. The highest allowed one is the
// smallest that holds all channels: 6 channels do not fit 4 cells, so index 2 with 9 cells is the
// limit, while 17 channels need index 4 with 25.
TEST(MainWindowLayoutChoice, AllowedLayoutsAndMenuFollowTheChannelCount)
{
    struct Case {
        int channels;
        int highestAllowed;
        std::vector<int> menu;
    };
    const std::vector<Case> cases = {
        {1, 0, {0, 1}},
        {4, 1, {0, 1}},
        {6, 2, {0, 1, 2}},
        {9, 2, {0, 1, 2, 3}},  // the menu offers 16 cells that the choice then refuses
        {16, 3, {0, 1, 2, 3}},
        {17, 4, {0, 1, 2, 3, 4}},
        {24, 4, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // Runs one step past both ends of the valid indexes 0 to 4, so -1 and 5 must be refused
        // for every channel count, even for 24 channels.
        for (int index = -1; index <= 5; ++index)
            EXPECT_EQ(LayoutIndexAllowed(index, c.channels), index >= 0 && index <= c.highestAllowed)
                << c.channels << " channels, layout " << index;
        EXPECT_EQ(LayoutMenuIndexes(c.channels), c.menu) << c.channels << " channels";
    }
}

TEST(StatusPanelText, FreeSpaceIsGroupedInThousands)
{
    EXPECT_EQ(status_panel::FormatFreeSpace(0), "0 MB");
    EXPECT_EQ(status_panel::FormatFreeSpace(999), "999 MB");
    EXPECT_EQ(status_panel::FormatFreeSpace(1000), "1,000 MB");
    // Groups after the first keep their leading zeros: 1005 must not become "1,5".
    EXPECT_EQ(status_panel::FormatFreeSpace(1005), "1,005 MB");
    EXPECT_EQ(status_panel::FormatFreeSpace(999999), "999,999 MB");
    EXPECT_EQ(status_panel::FormatFreeSpace(1000000), "1,000,000 MB");
    EXPECT_EQ(status_panel::FormatFreeSpace(1234567), "1,234,567 MB");
    // A negative amount is shown as zero, not with a minus sign.
    EXPECT_EQ(status_panel::FormatFreeSpace(-5), "0 MB");
}

// The label widths all differ, so a value placed with another label's width lands at a wrong x.
// The gap of 44 below the second label leaves room for its two value lines, in the vertical form
// too.
status_panel::Geometry SampleGeometry(bool vertical)
{
    status_panel::Geometry g;
    g.labelPos = {{{10, 10}, {10, 34}, {10, 78}, {10, 102}, {10, 126}}};
    g.labelWidth = {30, 60, 70, 25, 20};
    g.lineHeight = 12;
    g.vertical = vertical;
    return g;
}

// Month, day, minute and second have one digit, so the expected texts also prove the padding with
// zeros.
status_panel::Values SampleValues()
{
    status_panel::Values v;
    v.user = "admin";
    v.year = 2009;
    v.month = 3;
    v.day = 5;
    v.hour = 14;
    v.minute = 2;
    v.second = 7;
    v.freeMegabytes = 1234567;
    v.scheduleMode = true;
    return v;
}

struct Placed {
    const char* text;
    int x, y;
};

void ExpectTexts(const std::vector<status_panel::Text>& texts, const std::vector<Placed>& expected)
{
    // Ends only this helper, not the calling test, and keeps the loop from reading past the end of
    // the shorter list.
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i].text, expected[i].text) << i;
        EXPECT_EQ(texts[i].at.x, expected[i].x) << texts[i].text;
        EXPECT_EQ(texts[i].at.y, expected[i].y) << texts[i].text;
        // The five labels come first and the values after them. There are six values, since date
        // and time are separate texts.
        EXPECT_EQ(texts[i].label, i < 5) << texts[i].text;
    }
}

TEST(StatusPanelText, ValuesStandBesideTheirLabels)
{
    // A value's x is its label's x plus that label's width, as in 10 + 60 = 70 for the date. The
    // time stands one line height below the date, at 34 + 12 = 46.
    ExpectTexts(status_panel::Layout(SampleGeometry(false), SampleValues()),
                {{"User ", 10, 10},
                 {"DateTime ", 10, 34},
                 {"FreeSpace ", 10, 78},
                 {"REC ", 10, 102},
                 {"Ver ", 10, 126},
                 {"admin", 40, 10},
                 {"2009-03-05", 70, 34},
                 {"14:02:07", 70, 46},
                 {"1,234,567 MB", 80, 78},
                 {"schedule", 35, 102},
                 {"2.6.1", 30, 126}});
}

TEST(StatusPanelText, VerticalLayoutPutsUserDateAndSpaceBelowTheirLabels)
{
    status_panel::Values v = SampleValues();
    v.scheduleMode = false;
    v.freeMegabytes = 999;
    // Values that move keep their label's x and start one line lower: the user goes to 10 + 12 =
    // 22, the date to 46 and the time to 58. The REC and Ver values stay beside their labels, as
    // in the horizontal form.
    ExpectTexts(status_panel::Layout(SampleGeometry(true), v),
                {{"User ", 10, 10},
                 {"DateTime ", 10, 34},
                 {"FreeSpace ", 10, 78},
                 {"REC ", 10, 102},
                 {"Ver ", 10, 126},
                 {"admin", 10, 22},
                 {"2009-03-05", 10, 46},
                 {"14:02:07", 10, 58},
                 {"999 MB", 10, 90},
                 {"manual", 35, 102},
                 {"2.6.1", 30, 126}});
}

// Logins against a users' table on disk, through the users page's own check.
class LoginCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two names differ only in case and have different passwords, while "abc" shares the
        // password of "admin". A match on the wrong field or without regard to case would
        // therefore show up as a wrong result.
        WriteTextFile(folder / "User.xml",
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<User ValueNums=\"90\">"
                      "<User1 Name=\"admin\" Password=\"1234\" Cam=\"1\" Sys=\"1\" Net=\"1\" Log=\"1\" Rec=\"1\" "
                      "Ptz=\"1\" Min=\"1\" Exit=\"1\" Storage=\"1\"/>"
                      "<User2 Name=\"Admin\" Password=\"abcd\" Cam=\"0\" Sys=\"0\" Net=\"0\" Log=\"0\" Rec=\"0\" "
                      "Ptz=\"0\" Min=\"0\" Exit=\"0\" Storage=\"0\"/>"
                      "<User3 Name=\"abc\" Password=\"1234\" Cam=\"0\" Sys=\"0\" Net=\"0\" Log=\"0\" Rec=\"0\" "
                      "Ptz=\"0\" Min=\"0\" Exit=\"0\" Storage=\"0\"/>"
                      "<User4 Name=\"NO\" Password=\"\" Cam=\"0\" Sys=\"0\" Net=\"0\" Log=\"0\" Rec=\"0\" Ptz=\"0\" "
                      "Min=\"0\" Exit=\"0\" Storage=\"0\"/>"
                      "<Basic AutoLogon=\"0\" AutoLogonUser=\"\"/></User>\n");
        ASSERT_TRUE(users.Load((folder / "User.xml").string()));
        users.LoadConfig();
        // The check captures the fixture and reads its users at each call, so it must not outlive
        // the fixture.
        check = [this](const wxString& n, const wxString& p) { return users.CheckLogin(n, p); };
    }
    // Has to stay declared before users, whose initialiser already takes a path from this folder.
    TempFolder folder;
    UsersModel users{plat::Protector(folder / "machine.key")};
    CredentialCheck check;
};

TEST_F(LoginCheckTest, AcceptsOnlyTheExactNameWithItsPassword)
{
    EXPECT_EQ(CheckLoginInput("admin", "1234", check), LoginResult::Accepted);
    EXPECT_EQ(CheckLoginInput("Admin", "abcd", check), LoginResult::Accepted);
    // admin and Admin are different users with their own passwords.
    EXPECT_EQ(CheckLoginInput("Admin", "1234", check), LoginResult::Refused);
    // The password is right for "admin", so only the spelling of the name can cause the refusal.
    EXPECT_EQ(CheckLoginInput("ADMIN", "1234", check), LoginResult::Refused);
    // The stored password is a prefix of this one, which must not be enough.
    EXPECT_EQ(CheckLoginInput("admin", "12345", check), LoginResult::Refused);
    EXPECT_EQ(CheckLoginInput("nobody", "1234", check), LoginResult::Refused);
}

TEST_F(LoginCheckTest, ShortInputIsRefusedBeforeAnyLookUp)
{
    int lookUps = 0;
    // Wraps the real check, so the count stays at zero only if CheckLoginInput decides on the
    // lengths before calling it.
    const CredentialCheck counting = [&](const wxString& n, const wxString& p) {
        ++lookUps;
        return check(n, p);
    };
    // "abc" holds password 1234, but a 3-character name never reaches the table.
    EXPECT_EQ(CheckLoginInput("abc", "1234", counting), LoginResult::TooShort);
    // One short field is enough: the name has five characters, but the password only three.
    EXPECT_EQ(CheckLoginInput("admin", "123", counting), LoginResult::TooShort);
    EXPECT_EQ(CheckLoginInput("", "", counting), LoginResult::TooShort);
    EXPECT_EQ(lookUps, 0);
    // The table has an entry with this name and an empty password. The length rule stops the input
    // before it could match that entry.
    EXPECT_EQ(CheckLoginInput("NO", "", counting), LoginResult::TooShort);
}

TEST_F(LoginCheckTest, RefusalsShareOneMessage)
{
    EXPECT_EQ(LoginMessage(LoginResult::TooShort), "At least input 4 characters");
    // An unknown name and a wrong password give the same text, so the message does not tell which
    // of the two was wrong.
    EXPECT_EQ(LoginMessage(CheckLoginInput("nobody", "1234", check)), "User not exists or password error!");
    EXPECT_EQ(LoginMessage(CheckLoginInput("admin", "wrong", check)), "User not exists or password error!");
    EXPECT_EQ(LoginMessage(LoginResult::Accepted), "");
}

}  // namespace
