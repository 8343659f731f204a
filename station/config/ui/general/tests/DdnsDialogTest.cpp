/*
 * Tests the DDNS registration dialog without a network or a timer: a scripted client supplies the
 * service's answers and AdvancePoll stands in for each timer tick. A test sets the scripted codes,
 * opens the dialog through Open, advances the polls and compares the status lines, the recorded
 * message boxes and the names sent. The order matters, since a changed code is noticed only when
 * the dialog next asks for it. Name validation is tested separately, without a window.
 */
#include <cstring>

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "DDnsRegDlg.h"
#include "GuiFixture.h"

namespace {

// The engine's DDNS client as scripted by the test; records the names sent for registration.
struct ScriptedDdns : DdnsExports {
    // A nonzero code plays a service that has not answered yet, which is the starting state for
    // both exchanges. A test sets the code to 0 to deliver the matching result.
    int logonCode = -1770, logonResult = 0;
    int regCode = -1769, regResult = 0;
    std::string logonName, regName;
    std::vector<std::string> registered;
    int GetLogonResult(int* result, int* detail) override
    {
        // The result is written only with code 0, so a caller that reads it too early gets its own
        // old value. The detail is filled in either way.
        if (logonCode == 0)
            *result = logonResult;
        *detail = 1400;
        return logonCode;
    }
    // Fills a fixed 12-byte field: "cam01" takes 5 bytes and is followed by 7 zeros, while a
    // 12-byte name fills it with no terminator. A reader must therefore stop at 12 bytes.
    static int Copy(const std::string& name, char out[12])
    {
        std::memset(out, 0, 12);
        std::memcpy(out, name.data(), std::min<size_t>(name.size(), 12));
        return 0;
    }
    int GetLogonName(char name[12]) override { return Copy(logonName, name); }
    int GetRegName(char name[12]) override { return Copy(regName, name); }
    int Register(const char* name) override
    {
        // Recording the name is all that happens here; the outcome comes later through
        // GetRegResult, as in an exchange that is polled.
        registered.push_back(name);
        return 0;
    }
    int GetRegResult(int* result) override
    {
        if (regCode == 0)
            *result = regResult;
        return regCode;
    }
};

}  // namespace

class DdnsDialogTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be tested here
        // before a dialog is built on the frame.
        if (IsSkipped())
            return;
        dialog = new DDnsRegDlg(frame);
        // Manual polling is set before the dialog is opened, so that polls advance only when a
        // test asks for it.
        dialog->SetManualPolling(true);
        dialog->SetExports(&ddns);
    }
    // The start values go in before InitDialog, which runs the opening code without showing a
    // window. Calling it again in one test starts the dialog afresh.
    void Open(bool logonStarted)
    {
        DdnsStartValues start;
        start.logonStarted = logonStarted;
        start.serverName = "ddns.example.net";
        dialog->SetStartValues(start);
        dialog->InitDialog();
    }
    wxString Line(const char* name) { return Control<wxStaticText>(dialog, name)->GetLabel(); }
    // Numbers other than 1 and 2 select the third line.
    wxString Info(int n) { return Line(n == 1 ? "wxID_DDNSREGDLG_STATIC_REGINFO_1" : n == 2 ? "wxID_DDNSREGDLG_STATIC_REGINFO_2" : "wxID_DDNSREGDLG_STATIC_REGINFO_3"); }
    wxTextCtrl* NameField() { return Control<wxTextCtrl>(dialog, "ID_DDNSREGDLG_TEXTCTRL_USERNAME"); }
    void Register(const wxString& name)
    {
        // ChangeValue sends no text event, so the dialog has to take the name from the field when
        // the button is clicked.
        NameField()->ChangeValue(name);
        Click(Control<wxWindow>(dialog, "ID_DDNSREGDLG_BUTTON_REGISTER"));
    }

    ScriptedDdns ddns;
    DDnsRegDlg* dialog = nullptr;
};

TEST(DdnsNames, DigitsAndLowerCaseOrOnlyIdeographsUpTo12Bytes)
{
    struct Case {
        const char* utf8;
        bool valid;
    };
    // Length is counted in bytes: four ideographs of 3 bytes make 12 and pass, five make 15 and
    // fail. The kana is only 3 bytes long, so it fails for its script. The literal before "1" is
    // split because the digit would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"a", true}, {"station01", true}, {"abcdefghij12", true}, {"abcdefghij123", false}, {"", false},
        {"Station", false}, {"cam-1", false}, {"cam 1", false},
        {"\xe4\xb8\xad\xe6\x96\x87\xe5\x90\x8d\xe5\xad\x97", true},                  // four ideographs, 12 bytes
        {"\xe4\xb8\xad\xe6\x96\x87\xe5\x90\x8d\xe5\xad\x97\xe5\xad\x97", false},     // five
        {"\xe4\xb8\xad\xe6\x96\x87" "1", false},                                      // ideographs with a digit
        {"\xe3\x81\x82", false},                                                      // kana
    };
    for (const Case& c : cases)
        EXPECT_EQ(DDnsRegDlg::IsValidName(wxString::FromUTF8(c.utf8)), c.valid) << c.utf8;
}

// Three reasons for having no logon are run in turn, each with its own message: not started,
// started but unanswered, and refused. The empty list at the end shows that none of the three
// attempts reached the client.
TEST_F(DdnsDialogTest, WithoutALogonItShowsDisconnectedInRedAndRegistersNothing)
{
    Open(false);
    EXPECT_EQ(Line("ID_STATIC_DDNSREGDLG_CONNECTSTATUS"), "Disconnected");
    EXPECT_EQ(Control<wxStaticText>(dialog, "ID_STATIC_DDNSREGDLG_CONNECTSTATUS")->GetForegroundColour(),
              wxColour(255, 100, 100));
    EXPECT_EQ(Line("wxID_DDNSREGDLG_STATIC_REGNAME"), "ddns.example.net");
    EXPECT_TRUE(Info(1).empty() && Info(2).empty() && Info(3).empty());
    EXPECT_FALSE(dialog->Polling());
    Register("station7");
    EXPECT_TRUE(ShownBoxes::Saw("Error|DDns service abnormity, please check you network!"));

    // Logon started but never answered: four polls, then the dialog gives up waiting.
    Open(true);
    // Polling must still be on before each of the kStatusPolls steps and off after the last, which
    // pins the exact number of polls.
    for (int poll = 0; poll < DDnsRegDlg::kStatusPolls; ++poll) {
        EXPECT_TRUE(dialog->Polling());
        dialog->AdvancePoll();
    }
    EXPECT_FALSE(dialog->Polling());
    EXPECT_TRUE(Info(1).empty());
    Register("station7");
    EXPECT_TRUE(ShownBoxes::Saw("Error|DDns logon faild, please check you network!"));
    // Logon refused by the service.
    ddns.logonCode = 0;
    ddns.logonResult = 1201;
    Register("station7");
    EXPECT_TRUE(ShownBoxes::Saw("Error|DDns logon faild, error code 2!"));
    EXPECT_TRUE(ddns.registered.empty());
}

TEST_F(DdnsDialogTest, RegisteredNameIsShownAndTheSameOrABadNameIsRefusedBeforeSending)
{
    ddns.logonName = "cam01";
    Open(true);
    EXPECT_TRUE(dialog->Polling());
    EXPECT_EQ(Control<wxStaticText>(dialog, "ID_STATIC_DDNSREGDLG_CONNECTSTATUS")->GetForegroundColour(),
              wxColour(100, 255, 100));
    dialog->AdvancePoll();  // no answer yet
    // The first poll found the nonzero code and kept waiting; this answer is picked up by the
    // second, which ends the polling and fills in the registered name.
    ddns.logonCode = 0;
    ddns.logonResult = 1202;
    dialog->AdvancePoll();
    EXPECT_FALSE(dialog->Polling());
    EXPECT_EQ(NameField()->GetValue(), "cam01");
    EXPECT_EQ(Info(1), "You have registered already!");

    // With a name already registered, the question comes before any check of the new one. Yes
    // leads on to the refusal of the unchanged name.
    ShownBoxes::answers = {wxYES};
    Register("cam01");
    EXPECT_EQ(ShownBoxes::shown, (std::vector<std::string>{"Info|You have registered already, do you realy want change it?",
                                                           "Error|Please write a different name!"}));
    ShownBoxes::shown.clear();
    // No ends the attempt at the question, hence a single box. The next try answers yes and fails
    // on the capital letter.
    ShownBoxes::answers = {wxNO};
    Register("cam02");
    EXPECT_EQ(ShownBoxes::shown.size(), 1u);  // only the question
    ShownBoxes::answers = {wxYES};
    Register("Cam02");
    EXPECT_TRUE(ShownBoxes::Saw("Error|Please enter the name with number or minuscule in 12 character !"));
    EXPECT_TRUE(ddns.registered.empty());
}

TEST_F(DdnsDialogTest, AServiceThatNeverAnswersShowsEachPollThenTheNetworkFailure)
{
    // The logon succeeds for a station without a name, so the first registration needs no
    // confirmation. The registration code stays nonzero, which keeps that exchange unanswered.
    ddns.logonCode = 0;
    ddns.logonResult = 1200;
    Open(true);
    dialog->AdvancePoll();
    EXPECT_EQ(Info(1), "You have not registered!");
    EXPECT_TRUE(NameField()->GetValue().empty());

    Register("station7");
    ASSERT_EQ(ddns.registered, (std::vector<std::string>{"station7"}));
    EXPECT_EQ(Info(1), "Connect the DDns Server...");
    dialog->AdvancePoll();
    EXPECT_EQ(Info(1), "UDP Regiest...");
    EXPECT_TRUE(Info(2).empty());
    dialog->AdvancePoll();
    EXPECT_EQ(Info(2), "Send Packet to the DDns Server...");
    dialog->AdvancePoll();
    EXPECT_EQ(Info(3), "Try TCP Regiest...");
    // A click during an exchange is dropped without a box: the count stays at 1 and the loop below
    // still finds no message.
    Register("other1");  // one exchange at a time
    EXPECT_EQ(ddns.registered.size(), 1u);
    // Three polls are already done, so the loop starts at 3 and the total is kRegisterPolls. The
    // check before each step shows that the failure box appears on the last poll and not earlier.
    for (int poll = 3; poll < DDnsRegDlg::kRegisterPolls; ++poll) {
        EXPECT_TRUE(ShownBoxes::shown.empty());
        dialog->AdvancePoll();
    }
    EXPECT_FALSE(dialog->Polling());
    EXPECT_EQ(ShownBoxes::shown, (std::vector<std::string>{"Info|Registered faild, please check you network!"}));
    EXPECT_EQ(Info(1), "Registered faild, please check you network!");
    EXPECT_TRUE(Info(2).empty() && Info(3).empty());
    EXPECT_FALSE(dialog->Registered());

    // A taken name puts the current name back.
    ShownBoxes::shown.clear();
    // A failed exchange does not block the next one. The answer is scripted after the click, so
    // the first poll finds it; the name restored is empty because nothing was registered.
    Register("station8");
    ddns.regCode = 0;
    ddns.regResult = 1204;
    dialog->AdvancePoll();
    EXPECT_EQ(ShownBoxes::shown, (std::vector<std::string>{"Info|The name is registered already, please change another!"}));
    EXPECT_TRUE(NameField()->GetValue().empty());
}
