/*
 * Checks the network page from its text fields down to the settings file and the calls made to the
 * engine. Each test works on a copy of NetBase.xml: Show() loads the page, the controls are
 * edited, and SaveConfig() writes the file and calls the engine. The port mapping result comes
 * from a registry file instead, which DVR_REGISTRY points into the test's folder.
 */
#include <cstdlib>

#include <wx/textctrl.h>

#include "GuiFixture.h"
#include "NetBasePanel.h"
#include "XmlSettingsFile.h"
#include "plat/Registry.h"

class NetworkPageTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        if (IsSkipped())
            return;
        // The variable belongs to the whole process, so TearDown removes it again.
        registryFile = dir_ / "registry.ini";
        ::setenv("DVR_REGISTRY", registryFile.c_str(), 1);
        path = Copy("NetBase.xml");
        model = std::make_unique<NetworkModel>(ctx, engine, plat::Protector(dir_ / "keys" / "machine.key"));
        ASSERT_TRUE(model->Load(path));
        // The frame is the page's parent and deletes it, so page is a plain pointer. The base
        // TearDown destroys the frame while model, which the page refers to, still exists.
        page = new NetBasePanel(frame, services, *model);
    }
    void TearDown() override
    {
        ::unsetenv("DVR_REGISTRY");
        PageTest::TearDown();
    }
    void Show()
    {
        page->LoadConfig();
        page->OnInitPage();
    }
    wxTextCtrl* Field(const char* name) { return Control<wxTextCtrl>(page, name); }

    ConfigContext ctx{2, 1, 352, 288};
    std::filesystem::path registryFile;
    wxString path;
    std::unique_ptr<NetworkModel> model;
    NetBasePanel* page = nullptr;
};

TEST_F(NetworkPageTest, PortTextsCountOnlyWithin1To65535)
{
    Show();
    auto* control = Field("ID_TEXTCTRL_NETBASEPANEL_CONTROLPORT");
    EXPECT_EQ(control->GetValue(), "9881");
    struct Case {
        const char* text;
        int port;
    };
    // The order matters, because a refused text leaves the port of the case before it. The first
    // five keep 9881 from the file, 65535 and 1 are taken as the two ends of the range, 70000 then
    // leaves 1, and 8000 is the value saved below.
    const Case cases[] = {{"0", 9881}, {"65536", 9881}, {"-80", 9881}, {"port", 9881}, {"", 9881},
                          {"65535", 65535}, {"1", 1}, {"70000", 1}, {"8000", 8000}};
    for (const Case& c : cases) {
        // SetValue on a text control sends a text event, unlike ChangeValue, so the page reacts as
        // it does to typing.
        control->SetValue(c.text);
        EXPECT_EQ(model->Values().controlPort, c.port) << c.text;
    }
    Field("ID_TEXTCTRL_NETBASEPANEL_TRANSPORT")->SetValue("99999");
    // A refused text may stay in the field while it is being edited; leaving the field puts the
    // valid port back. The event is sent by hand, so the test does not depend on the real focus.
    wxFocusEvent leave(wxEVT_KILL_FOCUS, Field("ID_TEXTCTRL_NETBASEPANEL_TRANSPORT")->GetId());
    leave.SetEventObject(Field("ID_TEXTCTRL_NETBASEPANEL_TRANSPORT"));
    Field("ID_TEXTCTRL_NETBASEPANEL_TRANSPORT")->ProcessWindowEvent(leave);
    EXPECT_EQ(Field("ID_TEXTCTRL_NETBASEPANEL_TRANSPORT")->GetValue(), "9880");  // the port in force again

    Choose(Control<wxChoice>(page, "ID_COMBOBOX_NETBASEPANEL_QUALITY"), 2);
    Field("ID_TEXTCTRL_NETBASEPANEL_EMAILPASSWD")->SetValue("mailpw99");
    page->SaveConfig();
    // The whole list is compared, so an extra, missing or reordered call fails. Choice index 2
    // reaches the engine as quality 3.
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"NetSetVideoQuality 3", "SetWan 0 0", "SetWan 1 0"}));
    XmlSettingsFile saved;
    saved.Load(path);
    wxString port;
    saved.GetValue("Net_Port", "Control_Port", port);
    EXPECT_EQ(port, "8000");
    // The password must not stand in the file as plain text, yet the page has to read it back
    // below.
    EXPECT_EQ(ReadText(path).find("mailpw99"), std::string::npos);

    // Shown again, the page holds the saved values and saving without an edit writes nothing.
    engine.calls.clear();
    Show();
    EXPECT_EQ(Field("ID_TEXTCTRL_NETBASEPANEL_CONTROLPORT")->GetValue(), "8000");
    EXPECT_EQ(Field("ID_TEXTCTRL_NETBASEPANEL_EMAILPASSWD")->GetValue(), "mailpw99");
    page->SaveConfig();
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(NetworkPageTest, SendPictureBoxEnablesTheCountAndSaves)
{
    Show();
    auto* times = Field("ID_TEXTCTRL_NETBASEPANEL_SENDTIMES");
    EXPECT_FALSE(times->IsEnabled());
    Tick(Control<wxCheckBox>(page, "ID_CHECKBOX_NETBASEPANEL_SENDPIC"), true);
    EXPECT_TRUE(times->IsEnabled());
    page->SaveConfig();
    EXPECT_EQ(engine.Count("NetSetVideoQuality"), 1u);
    EXPECT_NE(ReadText(path).find("Send_Pic=\"1\""), std::string::npos);
}

TEST_F(NetworkPageTest, ShowsThePortMappingResultAtEveryShowing)
{
    const char* key = "HKEY_LOCAL_MACHINE\\Software\\Korvel";
    Show();
    auto* result = Field("ID_TEXTCTRL_NETBASEPANEL_UPNPRESULT");
    EXPECT_EQ(result->GetValue(), "Port mapped Failed !");  // no key

    plat::Registry registry(registryFile);
    // The values are written after the first showing, so the new text proves that Show() reads the
    // registry again. The two suggested ports appear in the message in the order control, then
    // transport.
    ASSERT_TRUE(registry.SetValue(key, "upnpresult", "0x80040212"));
    ASSERT_TRUE(registry.SetValue(key, "upnpsgtctrl", "9883"));
    ASSERT_TRUE(registry.SetValue(key, "upnpsgttrans", "9882"));
    Show();
    EXPECT_EQ(result->GetValue(),
              "Port mapped Failed, port has been used by other Computer, please change the port value!"
              "Unused Port:9883,9882...");
    page->SaveConfig();
    EXPECT_TRUE(engine.calls.empty());  // showing the result is no edit
}
