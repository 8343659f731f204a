/*
 * Checks the system page in both directions: what it shows from SysBase.xml, and what an edit
 * changes in the file, the engine and the station. SetUp loads and shows the page once, so each
 * test starts with a page that has no edits. The first test saves without editing and expects no
 * calls and an unchanged file; the second edits many controls, saves once and follows each value
 * to where it ends up. Engine and station are fakes that record their calls as text.
 */
#include <fstream>
#include <regex>
#include <sstream>

#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "GuiFixture.h"
#include "SysBasePanel.h"
#include "XmlSettingsFile.h"

namespace {

// Parses the file anew on each call, so it gives what was saved and not what the model holds in
// memory.
wxString Value(const wxString& path, const wxString& section, const wxString& key)
{
    XmlSettingsFile file;
    file.Load(path);
    wxString value;
    file.GetValue(section, key, value);
    return value;
}

}  // namespace

class SystemPageTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        if (IsSkipped())
            return;
        path = Copy("SysBase.xml");
        // A stored index the weekday list does not have.
        std::string text = ReadText(path);
        // If the pattern were not found the text would stay as it is, and the wxNOT_FOUND check in
        // the first test would then fail.
        text = std::regex_replace(text, std::regex("ShutDown=\"0\" Weekday=\"0\""), "ShutDown=\"0\" Weekday=\"9\"");
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the model loads it.
        std::ofstream(path.utf8_string()) << text;
        model = std::make_unique<SystemModel>(ctx, engine, station, plat::SystemPower(dir_ / "power.log"), "/opt/dvr/station");
        // Every channel gets a list of 24 zeros, so no test depends on real frame rates.
        model->SetFrameRates([](int) { return std::array<int, 24>{}; });
        ASSERT_TRUE(model->Load(path));
        page = new SysBasePanel(frame, services, *model);
        page->LoadConfig();
        page->OnInitPage();
    }
    ConfigContext ctx{24, 1, 352, 288};
    wxString path;
    std::unique_ptr<SystemModel> model;
    SysBasePanel* page = nullptr;
};

TEST_F(SystemPageTest, ShowsTheFileAndSavesNothingUntilEdited)
{
    EXPECT_EQ(Control<wxSpinCtrl>(page, "ID_SPINCTRL_SYSBASEPANEL_DROPFRAMETIMEFROM")->GetValue(), 22);
    EXPECT_EQ(Control<wxSpinCtrl>(page, "ID_SPINCTRL_SYSBASEPANEL_DROPFRAMETIMETO")->GetValue(), 6);
    EXPECT_EQ(Control<wxTextCtrl>(page, "ID_TEXTCTRL_SYSBASEPANEL_LOOP")->GetValue(), "5");
    EXPECT_EQ(Control<wxChoice>(page, "ID_COMBOBOX_SYSBASEPANEL_AUTOREBOOT_HOUR")->GetSelection(), 3);
    // The stored 9 matches no entry of the weekday list, so nothing is selected. The second test
    // checks that saving does not replace the 9 with this missing selection.
    EXPECT_EQ(Control<wxChoice>(page, "ID_COMBOBOX_SYSBASEPANEL_AUTOSHUTDOWN_WEEK")->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(Control<wxTextCtrl>(page, "ID_TEXTCTRL_SYSBASEPANEL_NUMBERS")->IsEnabled());  // Snap off

    // The text of the whole file is compared, so even a rewrite that only changed its layout would
    // fail.
    const std::string before = ReadText(path);
    page->SaveConfig();
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_TRUE(station.calls.empty());
    EXPECT_EQ(ReadText(path), before);

    // The alarm controller's button and a cancelled channel choice change nothing either.
    bool alarmShown = false;
    page->SetAlarmSetAction([&] { alarmShown = true; });
    Click(Control<wxWindow>(page, "ID_BUTTON_SYSBASEPANEL_ALARMSET"));
    services.answer = false;
    Click(Control<wxWindow>(page, "ID_BUTTON_SYSBASEPANEL_SET"));
    EXPECT_TRUE(alarmShown);
    page->SaveConfig();
    EXPECT_TRUE(engine.calls.empty());
}

TEST_F(SystemPageTest, EditsLandInTheFileAndTheEngine)
{
    // The edits are gathered in the page and the model first; the file and the call lists are
    // looked at only after SaveConfig() below.
    SpinTo(Control<wxWindow>(page, "ID_SPINCTRL_SYSBASEPANEL_PACKETLENGTH"), 10);
    SpinTo(Control<wxWindow>(page, "ID_SPINCTRL_SYSBASEPANEL_DROPFRAMETIMEFROM"), 20);
    Tick(Control<wxCheckBox>(page, "ID_CHECKBOX_SYSBASEPANEL_EN_ALTTAB"), true);
    Tick(Control<wxCheckBox>(page, "ID_CHECKBOX_SYSBASEPANEL_PLAYLIVEAUDIO"), true);
    Tick(Control<wxCheckBox>(page, "ID_CHECKBOX_SYSBASEPANEL_AUTOREBOOT"), true);
    Choose(Control<wxChoice>(page, "ID_COMBOBOX_SYSBASEPANEL_AUTOREBOOT_WEEK"), 2);
    Choose(Control<wxChoice>(page, "ID_COMBOBOX_SYSBASEPANEL_AUTOREBOOT_HOUR"), 4);
    Choose(Control<wxChoice>(page, "ID_COMBOBOX_SYSBASEPANEL_AUTOREBOOT_MINUTE"), 59);
    auto* loop = Control<wxTextCtrl>(page, "ID_TEXTCTRL_SYSBASEPANEL_LOOP");
    loop->SetValue("7");
    loop->SetValue("seven");  // not a number: the 7 stays
    Tick(Control<wxCheckBox>(page, "ID_CHECKBOX_SYSBASEPANEL_SNAP"), true);
    EXPECT_TRUE(Control<wxTextCtrl>(page, "ID_TEXTCTRL_SYSBASEPANEL_NUMBERS")->IsEnabled());

    // The array counts from 0 and the file from 1, so indexes 1 and 23 become Cam2 and Cam24,
    // while the untouched index 0 leaves Cam1 at "0".
    services.choice[1] = services.choice[23] = true;
    Click(Control<wxWindow>(page, "ID_BUTTON_SYSBASEPANEL_SET"));
    // An ASSERT, because the next line reads captions[0], which must exist.
    ASSERT_EQ(services.captions.size(), 1u);
    EXPECT_EQ(services.captions[0], "TV-Out Camera Choice");

    page->SaveConfig();
    EXPECT_EQ(engine.Count("SetVideoFrameRate"), 24u);
    EXPECT_EQ(engine.Count("SetRecordPacketLength 10"), 1u);
    EXPECT_EQ(engine.Count("StartAudioPreview"), 1u);
    // Compares content and order of all station calls. "Loop 7" shows that the later text "seven"
    // did not replace the number.
    EXPECT_EQ(station.calls, (std::vector<std::string>{"Loop 7", "Kiosk 101", "AutoRun "}));
    // Weekday 2, hour 4 and minute 59 are the three list indexes chosen above, so the model takes
    // them as they are.
    EXPECT_TRUE(model->IsAutoRebootTime(2, 4, 59));

    EXPECT_EQ(Value(path, "Record", "PacketLength"), "10");
    EXPECT_EQ(Value(path, "Night_Drop_Frame", "From"), "20");
    EXPECT_EQ(Value(path, "DisableHotKeys", "DisableAltTab"), "1");
    EXPECT_EQ(Value(path, "Start_Up", "Loop"), "7");
    EXPECT_EQ(Value(path, "AutoReboot", "Reboot"), "1");
    EXPECT_EQ(Value(path, "AutoReboot", "Hour"), "4");
    EXPECT_EQ(Value(path, "TV_Out", "Cam2"), "1");
    EXPECT_EQ(Value(path, "TV_Out", "Cam24"), "1");
    EXPECT_EQ(Value(path, "TV_Out", "Cam1"), "0");
    EXPECT_EQ(Value(path, "AutoShutDown", "Weekday"), "9");  // kept, though the list cannot show it

    // The next showing presets the channel choice with the stored cameras.
    page->LoadConfig();
    page->OnInitPage();
    Click(Control<wxWindow>(page, "ID_BUTTON_SYSBASEPANEL_SET"));
    EXPECT_TRUE(services.lastPreset[1] && services.lastPreset[23] && !services.lastPreset[0]);
}
